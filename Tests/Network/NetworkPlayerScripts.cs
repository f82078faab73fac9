using IlvarEngine;

namespace NetworkPlayerTests
{
    // Serves when ILVAR_NET_PORT is unset (printing its port), else joins 127.0.0.1 at that port. The
    // client calls Hello on the server; the server answers with a buffered Reply; the client quits
    // when it has its reply, the server a few frames after it answered.
    public class NetPeer : MonoBehaviour
    {
        int quitInFrames = -1;

        void Start()
        {
            string port = System.Environment.GetEnvironmentVariable("ILVAR_NET_PORT");
            if (string.IsNullOrEmpty(port))
            {
                NetworkConnectionError served = Network.InitializeServer(4, 0, false);
                Debug.Log("NETTEST serving " + served + " PORT " + Network.player.port);
            }
            else
            {
                NetworkConnectionError joined = Network.Connect("127.0.0.1", int.Parse(port));
                Debug.Log("NETTEST joining " + joined);
            }
        }

        void OnConnectedToServer()
        {
            Debug.Log("NETTEST connected as player " + Network.player);
            networkView.RPC("Hello", RPCMode.Server, 42, "from the client");
        }

        [RPC]
        void Hello(int value, string text, NetworkMessageInfo info)
        {
            Debug.Log("NETTEST server got Hello " + value + " '" + text + "' from player " + info.sender);
            networkView.RPC("Reply", RPCMode.AllBuffered, value + 1);
            quitInFrames = 120;
        }

        [RPC]
        void Reply(int value, NetworkMessageInfo info)
        {
            Debug.Log("NETTEST got Reply " + value + " from player " + info.sender + (Network.isServer ? " on the server" : " on the client"));
            if (Network.isClient)
                quitInFrames = 10;
        }

        void Update()
        {
            if (quitInFrames > 0 && --quitInFrames == 0)
                Application.Quit();
        }
    }
}

namespace NetworkPlayerTests
{
    // Serves (ILVAR_NET_PORT unset) or joins. The server instantiates the ball prefab for the
    // first player that connects and quits when every player that came has left; a client quits a
    // little after its ball came to rest.
    public class BallHost : MonoBehaviour
    {
        bool made;
        int playersSeen;

        void Start()
        {
            string port = System.Environment.GetEnvironmentVariable("ILVAR_NET_PORT");
            if (string.IsNullOrEmpty(port))
                Debug.Log("NETTEST serving " + Network.InitializeServer(4, 0, false) + " PORT " + Network.player.port);
            else
                Debug.Log("NETTEST joining " + Network.Connect("127.0.0.1", int.Parse(port)));
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            ++playersSeen;
            if (made)
                return;
            made = true;
            GameObject prefab = null;
            foreach (Object candidate in Resources.FindObjectsOfTypeAll(typeof(GameObject)))
                if (candidate.name == "BallPrefab")
                    prefab = (GameObject)candidate;
            Object ball = Network.Instantiate(prefab, new Vector3(0.25f, 4f, -0.5f), Quaternion.identity, 0);
            Debug.Log("NETTEST instantiated " + (ball != null ? ball.name : "nothing"));
        }

        void Update()
        {
            // ILVAR_NET_PLAYERS: how many players come in all (default 1). A late joiner may start
            // only after the first player has left, so the server waits for it.
            string expected = System.Environment.GetEnvironmentVariable("ILVAR_NET_PLAYERS");
            int players = string.IsNullOrEmpty(expected) ? 1 : int.Parse(expected);
            if (Network.isServer && playersSeen >= players && Network.connections.Length == 0)
                Application.Quit();
        }
    }

    // The ball: kinematic as a prefab, falling once instantiated over the network. Reports its
    // position once it has been still for a second.
    public class NetBall : MonoBehaviour
    {
        bool live;
        bool reported;
        float still;
        int quitIn = -1;

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            live = true;
            GetComponent<Rigidbody>().isKinematic = false;
            Debug.Log("NETTEST ball made, view " + GetComponent<NetworkView>().viewID + (Network.isServer ? " on the server" : " on a client"));
        }

        void Update()
        {
            if (quitIn > 0 && --quitIn == 0)
                Application.Quit();
            if (!live || reported)
                return;
            if (GetComponent<Rigidbody>().velocity.magnitude < 0.01f && transform.position.y < 1f)
                still += Time.deltaTime;
            else
                still = 0;
            if (still < 1f)
                return;
            reported = true;
            Vector3 p = transform.position;
            Debug.Log("NETTEST rest " + p.x.ToString("F3") + " " + p.y.ToString("F3") + " " + p.z.ToString("F3"));
            if (Network.isClient)
                quitIn = 30;
        }
    }
}
