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

        public static void SettingsKeepWhatTheyAreGiven()
        {
            Check.Equal(100, Network.minimumAllocatableViewIDs, "the default view-ID reserve");
            Network.minimumAllocatableViewIDs = 50;
            Check.Equal(50, Network.minimumAllocatableViewIDs, "a smaller reserve");
            Network.minimumAllocatableViewIDs = 100;
            Check.Equal("", Network.incomingPassword, "no password");
            Network.incomingPassword = "secret";
            Check.Equal("secret", Network.incomingPassword, "a password");
            Network.incomingPassword = "";
            Check.True(Network.isMessageQueueRunning, "the queue runs");
            Network.isMessageQueueRunning = false;
            Check.True(!Network.isMessageQueueRunning, "paused");
            Network.isMessageQueueRunning = true;
            int connections = Network.maxConnections;
            Network.maxConnections = 8;
            Check.Equal(8, Network.maxConnections, "eight connections");
            Network.maxConnections = connections;
        }

        public static void CallsAboutAbsentPlayersSaySo()
        {
            NetworkPlayer nobody = Network.player; // -1 while disconnected
            TestHost.TakeLogMessages();
            Network.CloseConnection(nobody, true);
            Network.SetReceivingEnabled(nobody, 1, false);
            Network.SetSendingEnabled(nobody, 1, false);
            Network.SetSendingEnabled(1, true);
            string[] entries = TestHost.TakeLogMessages();
            Check.True(entries.Length >= 2 && entries[0].Contains("Couldn't close connection because the player is not connected."), "close: " + string.Join("|", entries));
            Check.True(entries[1].Contains("SetReceivingEnabled failed because the player is not connected."), "receiving: " + string.Join("|", entries));
            Check.Equal(-1, Network.GetLastPing(nobody), "no ping for nobody");
            Check.Equal(-1, Network.GetAveragePing(nobody), "no average for nobody");
            Check.True(Network.InitializeServer(2, 0, false) == NetworkConnectionError.NoError, "serves");
            Network.InitializeSecurity();
            entries = TestHost.TakeLogMessages();
            Check.True(entries.Length == 1 && entries[0].Contains("You may not be connected when initializing security layer."), "security: " + string.Join("|", entries));
            Network.Disconnect();
        }

        public static void TheConnectionTesterNeedsAnAddress()
        {
            Check.Equal("", Network.connectionTesterIP, "no default host");
            Check.Equal(10737, Network.connectionTesterPort, "the default port");
            TestHost.TakeLogMessages();
            Check.True(Network.TestConnection() == ConnectionTesterStatus.Error, "no tester to ask");
            string[] entries = TestHost.TakeLogMessages();
            Check.True(entries.Length == 1 && entries[0].Contains("Cannot resolve connection tester address"), "says so");
        }

        public static void TheProxySettingsHaveNoDefaultHost()
        {
            Check.Equal("", Network.proxyIP, "no default host");
            Check.Equal(10746, Network.proxyPort, "the default port");
            Check.True(!Network.useProxy, "off");
            Network.proxyIP = "127.0.0.1";
            Network.proxyPort = 10800;
            Network.proxyPassword = "relay";
            Network.useProxy = true;
            Check.Equal("127.0.0.1", Network.proxyIP, "the address set");
            Check.Equal(10800, Network.proxyPort, "the port set");
            Check.Equal("relay", Network.proxyPassword, "the password set");
            Check.True(Network.useProxy, "on");
            Network.useProxy = false;
            Network.proxyPassword = "";
            Network.proxyPort = 10746;
            Network.proxyIP = "";
        }

        public static void ConnectingByGuidAndByHostData()
        {
            Check.Equal("", Network.natFacilitatorIP, "no default facilitator host");
            Check.Equal(50005, Network.natFacilitatorPort, "the default facilitator port");
            TestHost.TakeLogMessages();
            Check.True(Network.Connect("12x4") == NetworkConnectionError.IncorrectParameters, "a malformed GUID");
            Check.True(Network.Connect("99999999999999999999") == NetworkConnectionError.IncorrectParameters, "beyond 64 bits");
            string[] entries = TestHost.TakeLogMessages();
            Check.True(entries.Length == 2 && entries[0].Contains("'12x4' is not a valid GUID"), "says so: " + string.Join("|", entries));
            Check.True(!Network.useNat, "nothing connected by GUID yet");
            // NAT set but no GUID: by the (empty) address list, not through the facilitator.
            HostData host = new HostData();
            host.useNat = true;
            host.guid = "";
            host.ip = new string[0];
            host.port = 25000;
            Check.True(Network.Connect(host) == NetworkConnectionError.EmptyConnectTarget, "by its addresses");
            bool raised = false;
            try { Network.Connect((HostData)null); } catch (System.NullReferenceException) { raised = true; }
            Check.True(raised, "no host");
            TestHost.TakeLogMessages();
            Network.Disconnect(0);
        }

        public static void ConnectRefusesAnEmptyAddress()
        {
            Check.True(Network.Connect("", 25000) == NetworkConnectionError.IncorrectParameters, "no address");
            Network.Disconnect(0);
        }

        public static void APingToNoAddressEndsDoneWithoutATime()
        {
            Ping ping = new Ping("");
            for (int i = 0; i < 300 && !ping.isDone; ++i)
                System.Threading.Thread.Sleep(10);
            Check.True(ping.isDone, "done");
            Check.Equal(-1, ping.time, "no time");
            Check.Equal("", ping.ip, "its address");
            ping.DestroyPing();
            Check.False(ping.isDone, "released");
        }

        public static void ViewIDsPrintAndCompare()
        {
            Check.Equal("AllocatedID: 0", NetworkViewID.unassigned.ToString(), "the unassigned ID");
            Check.True(NetworkViewID.unassigned == new NetworkViewID(), "equal when all fields are");
            System.Reflection.FieldInfo[] fields = {typeof(NetworkViewID).GetField("a", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance),
                typeof(NetworkViewID).GetField("b", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance),
                typeof(NetworkViewID).GetField("c", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)};
            foreach (System.Reflection.FieldInfo field in fields)
            {
                object boxed = new NetworkViewID();
                field.SetValue(boxed, 7);
                NetworkViewID other = (NetworkViewID)boxed;
                Check.True(other != NetworkViewID.unassigned && !other.Equals(NetworkViewID.unassigned), field.Name + " differs");
                Check.True(other.Equals((object)other) && other == (NetworkViewID)boxed, field.Name + " equals itself");
            }
            Check.True(!NetworkViewID.unassigned.Equals((object)0), "an int is no view ID");
        }

        // The deprecated two-argument form serves without NAT; the player's address, port and GUID are
        // this peer's own for its own ID and the server's records for others.
        public static void TheLocalPlayerIsThisPeer()
        {
            Network.useNat = false;
            Check.True(Network.InitializeServer(2, 0) == NetworkConnectionError.NoError, "serves");
            Check.True(!Network.useNat, "without NAT");
            NetworkPlayer self = Network.player;
            Check.True(self.port > 0, "its own port");
            Check.True(self.ipAddress.Length > 0, "its own address");
            Check.True(self.guid != "0" && self.guid.Length > 0, "its own GUID");
            Check.Equal("", self.externalIP, "no remote system has reported this peer's address yet");
            Check.Equal(0, self.externalPort, "nor its port");
            NetworkPlayer nobody = NetworkPlayer.unassigned;
            Check.Equal("-1", nobody.ToString(), "the unassigned player");
            Check.Equal("", nobody.ipAddress, "no record, no address");
            Check.Equal(0, nobody.port, "no port");
            Check.Equal("0", nobody.guid, "the GUID text of no one");
            Network.Disconnect();
            Check.Equal(0, Network.player.port, "no transport, port 0");
            TestHost.TakeLogMessages();
            NetworkPlayer made = new NetworkPlayer("127.0.0.1", 25000);
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal("0", made.ToString(), "an address makes player 0");
            Check.True(entries.Length == 1 && entries[0].Contains("cannot be made from an address"), "and says so: " + string.Join("|", entries));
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

namespace IlvarTests
{
    // Receives the RPCs of the view tests and remembers what arrived.
    public class RPCReceiver : MonoBehaviour
    {
        public int calls;
        public int number;
        public string text;
        public Vector3 point;
        public bool flag;
        public byte[] bytes;
        public NetworkMessageInfo info;
        public bool throwNext;

        [RPC]
        void Take(int value, string s, Vector3 p, bool b, byte[] data)
        {
            ++calls; number = value; text = s; point = p; flag = b; bytes = data;
        }

        [RPC]
        void WithInfo(int value, NetworkMessageInfo i)
        {
            ++calls; number = value; info = i;
            if (throwNext)
                throw new System.InvalidOperationException("first script threw");
        }

        [RPC]
        void Pair(int a, int b) { ++calls; }

        [RPC]
        void Text(string s) { ++calls; text = s; }

        [RPC]
        void Unsupported(double d) { ++calls; }

        void NoAttribute(int value) { ++calls; }
    }

    public static class NetworkViewTests
    {
        static GameObject Serve(out NetworkView view, out RPCReceiver first)
        {
            Check.True(Network.InitializeServer(2, 0, false) == NetworkConnectionError.NoError, "serves");
            GameObject go = new GameObject("Receiver");
            view = go.AddComponent<NetworkView>();
            first = go.AddComponent<RPCReceiver>();
            TestHost.TakeLogMessages();
            return go;
        }

        static void Leave(GameObject go)
        {
            Object.DestroyImmediate(go);
            Network.Disconnect(0);
            TestHost.TakeLogMessages();
        }

        static string OneError(string what)
        {
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(1, entries.Length, what + ": one entry");
            return entries.Length == 1 ? entries[0] : "";
        }

        public static void AnRPCToAllRunsHereWithEveryArgumentKind()
        {
            NetworkView view;
            RPCReceiver r;
            GameObject go = Serve(out view, out r);
            Check.True(view.viewID != NetworkViewID.unassigned, "a new view is numbered");
            view.RPC("Take", RPCMode.All, 7, "hi", new Vector3(1, 2, 3), true, new byte[] {1, 2, 250});
            Check.NothingLogged("a matching call");
            Check.Equal(1, r.calls, "run here once");
            Check.Equal(7, r.number, "int");
            Check.Equal("hi", r.text, "string");
            Check.True(r.point == new Vector3(1, 2, 3), "Vector3");
            Check.True(r.flag, "bool");
            Check.True(r.bytes != null && r.bytes.Length == 3 && r.bytes[2] == 250, "byte[]");
            view.RPC("WithInfo", RPCMode.All, 5);
            Check.True(r.info.networkView == view, "the info names the view");
            Check.True(r.info.timestamp > 0, "the info has the time");
            view.RPC("Take", RPCMode.Others, 1, "x", Vector3.zero, false, new byte[0]);
            Check.Equal(2, r.calls, "others: not run here");
            Leave(go);
        }

        public static void TheDeclarationDecidesWhatMaySend()
        {
            NetworkView view;
            RPCReceiver r;
            GameObject go = Serve(out view, out r);
            string[][] cases = {
                // name, arguments (as their count), what the error holds
                new string[] {"WithInfo", "2", "Sending RPC failed because 'WithInfo' parameter 1 didn't match the RPC declaration. Expected 'IlvarEngine.NetworkMessageInfo' but got 'System.Int32'"},
                new string[] {"WithInfo", "0", "Sending RPC 'WithInfo' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 2 but got 0 parameters."},
                new string[] {"Pair", "1", "Sending RPC 'Pair' failed because the number of supplied parameters doesn't match the RPC declaration. Expected 2 but got 1 parameters."},
                new string[] {"Unsupported", "d", "Sending RPC failed because 'Unsupported' parameter 0 (System.Double) is not supported."},
                new string[] {"Text", "null", "Sending RPC failed because 'Text' parameter 0 was null"},
                new string[] {"NoAttribute", "1", "RPC call failed because the function 'NoAttribute' in 'RPCReceiver' does not have the RPC attribute."},
                new string[] {"Missing", "1", "RPC call failed because the function 'Missing' does not exist in the any script attached to'Receiver'"},
            };
            foreach (string[] c in cases)
            {
                object[] args = c[1] == "2" ? new object[] {1, 2} : c[1] == "0" ? new object[0] : c[1] == "1" ? new object[] {1}
                    : c[1] == "d" ? new object[] {1.5} : new object[] {null};
                view.RPC(c[0], RPCMode.All, args);
                string entry = OneError(c[0] + " " + c[1]);
                Check.True(entry.Contains(c[2]), c[0] + " " + c[1] + ": " + entry);
            }
            Check.Equal(0, r.calls, "nothing ran");
            view.RPC("WithInfo", RPCMode.All, 3);
            Check.NothingLogged("one int for (int, NetworkMessageInfo)");
            Check.Equal(3, r.number, "it ran");
            Leave(go);
        }

        public static void ALongStringIsCutAndSaidSo()
        {
            NetworkView view;
            RPCReceiver r;
            GameObject go = Serve(out view, out r);
            view.RPC("Text", RPCMode.All, new string('a', 5000));
            Check.True(OneError("5000 bytes").Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"), "the limit");
            Check.Equal(4095, r.text == null ? -1 : r.text.Length, "arrives cut");
            Leave(go);
        }

        public static void TheFirstScriptWinsUnlessItThrows()
        {
            NetworkView view;
            RPCReceiver first;
            GameObject go = Serve(out view, out first);
            RPCReceiver second = go.AddComponent<RPCReceiver>();
            view.RPC("WithInfo", RPCMode.All, 1);
            Check.True(first.calls == 1 && second.calls == 0, "only the first");
            first.throwNext = true;
            view.RPC("WithInfo", RPCMode.All, 2);
            Check.True(first.calls == 2 && second.calls == 1 && second.number == 2, "the second after the first threw");
            string[] entries = TestHost.TakeLogMessages();
            Check.True(entries.Length == 1 && entries[0].Contains("first script threw"), "the exception is logged");
            Leave(go);
        }

        public static void APeersCallThatDoesNotMatchRunsNothing()
        {
            NetworkView view;
            RPCReceiver r;
            GameObject go = Serve(out view, out r);
            const string mismatch = "Failed to invoke arriving RPC method because the parameters didn't match the function declaration.";
            object[][] cases = {
                // name, argument bytes, what the one entry holds (null: the call runs)
                new object[] {"Pair", new byte[] {0, 0, 0, 1}, mismatch},
                new object[] {"Take", new byte[0], mismatch},
                // A string's bit count far beyond the bytes, and one cut off in its middle.
                new object[] {"Text", new byte[] {0xFF, 0xFF, 0xFF, 0xFF}, mismatch},
                new object[] {"Text", new byte[] {0x40}, mismatch},
                new object[] {"Missing", new byte[] {0, 0, 0, 1}, "RPC call failed because the function 'Missing' does not exist in any script"},
                new object[] {"NoAttribute", new byte[] {0, 0, 0, 1}, "does not have the RPC attribute"},
                new object[] {"Pair", new byte[] {0, 0, 0, 1, 0, 0, 0, 2}, null},
            };
            int port = 7100;
            int runs = 0;
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                // Each case from a peer of its own: a peer's repeats are only counted.
                StateRelay.Receive(view, name, (byte[])c[1], port++);
                if (c[2] == null)
                {
                    Check.NothingLogged(name + ": a matching call");
                    Check.Equal(++runs, r.calls, name + ": it ran");
                    continue;
                }
                string entry = OneError(name);
                Check.True(entry.Contains((string)c[2]), name + ": " + entry);
                Check.Equal(runs, r.calls, name + ": nothing ran");
            }
            Check.True(r.text == null, "no string argument was made up");
            // The same peer again (each case's port in turn): every refusal is only counted now.
            port = 7100;
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                StateRelay.Receive(view, name, (byte[])c[1], port++);
                if (c[2] != null)
                    Check.NothingLogged(name + " again from the same peer");
            }
            Leave(go);
        }

        public static void NoRPCWithoutAConnection()
        {
            Network.Disconnect(0);
            GameObject go = new GameObject("Receiver");
            NetworkView view = go.AddComponent<NetworkView>();
            RPCReceiver r = go.AddComponent<RPCReceiver>();
            TestHost.TakeLogMessages();
            view.RPC("WithInfo", RPCMode.All, 1);
            Check.True(OneError("disconnected").Contains("Can't send RPC function since no connection was started."), "the text");
            Check.Equal(0, r.calls, "nothing ran");
            Object.DestroyImmediate(go);
        }

        public static void ViewsAreFoundByIDAndGroupsStayInRange()
        {
            NetworkView view;
            RPCReceiver r;
            GameObject go = Serve(out view, out r);
            Check.True(NetworkView.Find(view.viewID) == view, "found by its ID");
            view.group = 3;
            view.group = 32;
            Check.True(OneError("group 32").Contains("Groups must be between 0 and 31."), "the text");
            Check.Equal(3, view.group, "kept");
            Check.True(view.observed == go.transform, "a new view observes its transform");
            Check.True(new NetworkMessageInfo().networkView == null, "the unassigned ID names no view");
            Check.True(OneError("no view").Contains("No NetworkView is assigned"), "and says so");
            Leave(go);
        }
    }
}

namespace IlvarTests
{
    public static class NetworkValueTests
    {
        public static void ViewIDsHashTheirFields()
        {
            object boxed = new NetworkViewID();
            System.Type type = typeof(NetworkViewID);
            System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            type.GetField("a", flags).SetValue(boxed, 1);
            type.GetField("b", flags).SetValue(boxed, 2);
            type.GetField("c", flags).SetValue(boxed, 3);
            Check.Equal(0, ((NetworkViewID)boxed).GetHashCode(), "(1, 2, 3) hashes to 0");
        }

        public static void TheMasterServersSettingsAndAnEmptyHostList()
        {
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = 23467;
            MasterServer.updateRate = 3;
            MasterServer.dedicatedServer = true;
            Check.Equal("127.0.0.1", MasterServer.ipAddress, "address");
            Check.Equal(23467, MasterServer.port, "port");
            Check.Equal(3, MasterServer.updateRate, "update rate");
            Check.True(MasterServer.dedicatedServer, "dedicated");
            Check.Equal(0, MasterServer.PollHostList().Length, "no hosts yet");
            TestHost.TakeLogMessages();
            MasterServer.RegisterHost("Ilvar Test", "");
            string[] entries = TestHost.TakeLogMessages();
            Check.True(entries.Length == 1 && entries[0].Contains("Empty game name given during host registration, aborting"), "refused");
            MasterServer.dedicatedServer = false;
            MasterServer.updateRate = 10;
        }

        public static void AHostListRowBecomesHostData()
        {
            StateRelay.FeedHostList();
            HostData[] hosts = MasterServer.PollHostList();
            Check.Equal(1, hosts.Length, "one host");
            HostData h = hosts[0];
            Check.True(h.useNat && h.passwordProtected, "flags");
            Check.Equal("Arena", h.gameName, "name");
            Check.Equal(2, h.connectedPlayers, "players");
            Check.Equal(8, h.playerLimit, "limit");
            Check.Equal(25001, h.port, "port");
            Check.Equal("", h.comment, "no comment");
            Check.Equal("77", h.guid, "GUID");
            Check.True(h.ip.Length == 2 && h.ip[0] == "10.0.0.5" && h.ip[1] == "192.168.1.9", "addresses");
            MasterServer.ClearHostList();
            Check.Equal(0, MasterServer.PollHostList().Length, "cleared");
        }
    }
}

namespace IlvarTests
{
    public static class StateRelay
    {
        // The first view's state packed and received by the second (127 update, 128 initial).
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern bool Pass(NetworkView from, NetworkView to, int messageType);
        // A master-server reply of one host row, handed to the client.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void FeedHostList();
        // A peer's call of the view's method with these argument bytes, from 127.0.0.1:port.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Receive(NetworkView to, string name, byte[] arguments, int port);
    }

    // Packs a score, a name and a position of its own; keeps the last stream it was given.
    public class ScoreState : MonoBehaviour
    {
        public int score;
        public string label = "";
        public Vector3 where;
        public char letter = 'a';
        public BitStream kept;
        public bool lastWasReading;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            stream.Serialize(ref score);
            stream.Serialize(ref label);
            stream.Serialize(ref where);
            stream.Serialize(ref letter);
            lastWasReading = stream.isReading;
            kept = stream;
        }
    }

    public static class ScriptStateTests
    {
        public static void AScriptsStateArrivesAndItsStreamDiesAfterTheCall()
        {
            GameObject a = new GameObject("Sender");
            NetworkView from = a.AddComponent<NetworkView>();
            ScoreState sent = a.AddComponent<ScoreState>();
            from.observed = sent;
            GameObject b = new GameObject("Receiver");
            NetworkView to = b.AddComponent<NetworkView>();
            ScoreState got = b.AddComponent<ScoreState>();
            to.observed = got;
            TestHost.TakeLogMessages();

            sent.score = 12; sent.label = "twelve"; sent.where = new Vector3(1, 2, 3); sent.letter = '\u0141';
            Check.True(StateRelay.Pass(from, to, 128), "the initial state is written");
            Check.False(sent.lastWasReading, "the sender writes");
            Check.True(got.lastWasReading, "the receiver reads");
            Check.Equal(12, got.score, "int");
            Check.Equal("twelve", got.label, "string");
            Check.True(got.where == new Vector3(1, 2, 3), "Vector3");
            Check.Equal((int)'A', (int)got.letter, "a char travels as its low 8 bits");
            Check.False(StateRelay.Pass(from, to, 127), "nothing changed: no update");
            sent.score = 13;
            Check.True(StateRelay.Pass(from, to, 127), "a change is sent");
            Check.Equal(13, got.score, "and arrives");
            Check.Equal("twelve", got.label, "the rest stays");
            BitStream kept = got.kept;
            int value = 0;
            Check.Raises<System.NullReferenceException>(() => kept.Serialize(ref value), null, "a stream kept past its call");
            Check.NothingLogged("a clean exchange");
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
        }
    }

    public static class PublicAddressTests
    {
        public static void APublicInterfaceCounts() { Check.True(Network.HavePublicAddress(), "203.0.113.5 is public"); }
    }

    public static class PrivateAddressTests
    {
        public static void APrivateInterfaceDoesNot() { Check.True(!Network.HavePublicAddress(), "192.168.1.5 is private"); }
    }
}
