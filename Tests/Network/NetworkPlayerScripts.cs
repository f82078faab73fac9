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
            // Sent by the server to the server: runs here, reaches no client.
            networkView.RPC("ServerOnly", RPCMode.Server, value + 2);
            quitInFrames = 120;
        }

        [RPC]
        void ServerOnly(int value, NetworkMessageInfo info)
        {
            Debug.Log("NETTEST ServerOnly " + value + (Network.isServer ? " on the server" : " on the client"));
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
    // Serves (ILVAR_NET_PORT unset) or joins. Once ILVAR_NET_CLIENTS players are connected the
    // server instantiates the ball, and a second one that it destroys at once; it quits when every
    // player that came (ILVAR_NET_PLAYERS) has left.
    public class BallHost : MonoBehaviour
    {
        bool made;
        int playersSeen;

        void Start()
        {
            string port = System.Environment.GetEnvironmentVariable("ILVAR_NET_PORT");
            if (string.IsNullOrEmpty(port))
                Debug.Log("NETTEST serving " + Network.InitializeServer(8, 0, false) + " PORT " + Network.player.port);
            else
                Debug.Log("NETTEST joining " + Network.Connect("127.0.0.1", int.Parse(port)));
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            ++playersSeen;
        }

        static int Setting(string name)
        {
            string value = System.Environment.GetEnvironmentVariable(name);
            return string.IsNullOrEmpty(value) ? 1 : int.Parse(value);
        }

        void Update()
        {
            if (!Network.isServer)
                return;
            if (!made && Network.connections.Length >= Setting("ILVAR_NET_CLIENTS"))
            {
                made = true;
                GameObject prefab = null;
                foreach (Object candidate in Resources.FindObjectsOfTypeAll(typeof(GameObject)))
                    if (candidate.name == "BallPrefab")
                        prefab = (GameObject)candidate;
                Object ball = Network.Instantiate(prefab, new Vector3(0f, 1f, 3f), Quaternion.identity, 0);
                Debug.Log("NETTEST instantiated " + (ball != null ? ball.name : "nothing"));
                GameObject doomed = (GameObject)Network.Instantiate(prefab, new Vector3(5f, 1f, 5f), Quaternion.identity, 0);
                NetworkViewID doomedID = doomed.GetComponent<NetworkView>().viewID;
                Network.Destroy(doomed);
                Debug.Log("NETTEST destroyed " + doomedID);
            }
            if (playersSeen >= Setting("ILVAR_NET_PLAYERS") && Network.connections.Length == 0)
                Application.Quit();
        }
    }

    // The ball, a kinematic body its first view observes. The server moves it once round a circle in
    // three seconds, printing "NETTEST s <network time> <x> <z>" each frame; a client's copy moves by
    // the state it receives alone and prints "NETTEST c …" each frame it moved. The second view
    // observes this script and carries a count with each state pass, so that a client counts the
    // states it received even when two land in one of its frames; it prints the rate they came at
    // and quits once the copy has been still for a second.
    public class NetBall : MonoBehaviour
    {
        bool live;
        float phase;
        float madeAt;
        float lastMove = -1f;
        Vector3 last;
        bool done;
        int sent;
        int states;
        double firstState = -1, lastState;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            int count = sent;
            stream.Serialize(ref count);
            if (stream.isWriting)
            {
                ++sent;
                return;
            }
            ++states;
            lastState = Network.time;
            if (firstState < 0)
                firstState = lastState;
        }

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            live = true;
            madeAt = Time.time;
            last = transform.position;
            Debug.Log("NETTEST ball made, view " + GetComponent<NetworkView>().viewID + (Network.isServer ? " on the server" : " on a client"));
        }

        static string Sample(string kind, Vector3 p)
        {
            return "NETTEST " + kind + " " + Network.time.ToString("F3") + " " + p.x.ToString("F4") + " " + p.z.ToString("F4");
        }

        void Update()
        {
            if (!live || done)
                return;
            if (Network.isServer)
            {
                if (phase >= 6.2832f)
                    return;
                phase = Mathf.Min(phase + 2.0944f * Time.deltaTime, 6.2832f);
                transform.position = new Vector3(3f * Mathf.Sin(phase), 1f, 3f * Mathf.Cos(phase));
                Debug.Log(Sample("s", transform.position));
                return;
            }
            Vector3 p = transform.position;
            if ((p - last).magnitude > 0.0001f)
            {
                last = p;
                lastMove = Time.time;
                Debug.Log(Sample("c", p));
            }
            if (Time.time - madeAt > 1f && (lastMove < 0f || Time.time - lastMove > 1f))
            {
                done = true;
                if (states > 1)
                    Debug.Log("NETTEST rate " + ((states - 1) / (lastState - firstState)).ToString("F2") + " over " + states + " states");
                Application.Quit();
            }
        }
    }
}
