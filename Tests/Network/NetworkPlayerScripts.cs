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
