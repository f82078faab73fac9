using IlvarEngine;

namespace IlvarTests
{
    public static class NetworkScriptingTests
    {
        public static void ServeOnASystemPortAndLeave()
        {
            Check.True(Network.peerType == NetworkPeerType.Disconnected, "starts disconnected");
            Check.Equal(-1, int.Parse(Network.player.ToString()), "no player ID before serving");
            Check.True(Network.InitializeServer(2, 0, false) == NetworkConnectionError.NoError, "serves");
            Check.True(Network.isServer && !Network.isClient, "the server role");
            Check.Equal("0", Network.player.ToString(), "the server is player 0");
            Check.True(Network.player.port > 0, "a system port");
            Check.True(Network.time > 0.0, "the transport clock");
            Network.Disconnect();
            Check.True(Network.peerType == NetworkPeerType.Disconnected, "left");
        }

        public static void ConnectRefusesAnEmptyAddress()
        {
            Check.True(Network.Connect("", 25000) == NetworkConnectionError.IncorrectParameters, "no address");
            Network.Disconnect(0);
        }

        public static void ViewIDsPrintAndCompare()
        {
            Check.Equal("AllocatedID: 0", NetworkViewID.unassigned.ToString(), "the unassigned ID");
            Check.True(NetworkViewID.unassigned == new NetworkViewID(), "equal when all fields are");
        }
    }
}

namespace IlvarTests
{
    public class RPCHolder : MonoBehaviour
    {
        [RPC]
        void TakeScore(int score) {}

        void NotAnRPC(int value) {}
    }
}
