using System;
using System.Collections;
using IlvarEngine;

namespace Duel
{
    // The round: the extra content fetched from the web server, hosting and joining on localhost,
    // the host's ball, the goals (an RPC to everyone, the latest kept for a guest who joins later)
    // and the GUI. DUEL_ROLE (host or guest) starts a side at once, DUEL_PORT is the game's port
    // (8730), DUEL_CONTENT the content's address (http://127.0.0.1:8731/), and DUEL_AUTOPLAY=1
    // plays without a person: the guest leaves after the first goal, joins again and quits when
    // the match is over; the host quits when its guest has gone after the match.
    public class DuelGame : MonoBehaviour
    {
        public const float HalfWidth = 5f, HalfLength = 8f;

        public GameObject ballPrefab;
        public GameObject guestPrefab;
        public GameObject table;

        public static DuelGame Current { get; private set; }
        public static bool Autoplay { get; private set; }

        public float ballSpeed = 6f;
        public int goalsToWin = 3;

        int m_HostGoals, m_GuestGoals;
        string m_Status = "Host or join a duel";
        string m_ContentMessage = "";
        WWW[] m_Downloads;
        string m_Role;
        int m_Port;
        string m_ContentUrl;
        GameObject m_Ball;
        int m_Joins;
        bool m_LeftOnce;
        bool m_Joining;
        float m_OverAt = -1f;

        public bool MatchOver { get { return m_HostGoals >= goalsToWin || m_GuestGoals >= goalsToWin; } }

        static string Setting(string name, string fallback)
        {
            string value = Environment.GetEnvironmentVariable(name);
            return string.IsNullOrEmpty(value) ? fallback : value;
        }

        void Awake()
        {
            Current = this;
            m_Role = Setting("DUEL_ROLE", "");
            m_Port = int.Parse(Setting("DUEL_PORT", "8730"));
            m_ContentUrl = Setting("DUEL_CONTENT", "http://127.0.0.1:8731/");
            Autoplay = Setting("DUEL_AUTOPLAY", "") != "";
        }

        IEnumerator Start()
        {
            yield return StartCoroutine(FetchContent());
            if (m_Role == "host")
                Host();
            else if (m_Role == "guest")
                Join();
        }

        // The settings, the table's picture and the banner's bundle, side by side; the bar shows
        // their mean progress. What does not come is told, and the built-in values stay.
        IEnumerator FetchContent()
        {
            m_Downloads = new WWW[] { new WWW(m_ContentUrl + "settings.txt"), new WWW(m_ContentUrl + "table.png"),
                                      new WWW(m_ContentUrl + "extra.ilvarweb") };
            foreach (WWW download in m_Downloads)
                yield return download;
            WWW settings = m_Downloads[0], picture = m_Downloads[1], bundle = m_Downloads[2];
            m_Downloads = null;
            string failed = "";
            if (settings.error == null)
                failed = ApplySettings(settings.text);
            else
                failed = settings.error;
            if (picture.error == null)
                table.GetComponent<Renderer>().material.texture = picture.texture;
            else if (failed == "")
                failed = picture.error;
            if (bundle.error == null && bundle.assetBundle != null)
            {
                PlaceBanner(bundle.assetBundle);
            }
            else if (failed == "")
                failed = bundle.error != null ? bundle.error : "the bundle could not be read";
            if (failed != "")
                m_ContentMessage = "The content server " + m_ContentUrl + " is down or incomplete (" + failed + "): the built-in settings stay for what did not come";
            Debug.Log("Duel: content " + (failed == "" ? "fetched" : "missing: " + failed) + "; ball speed " + ballSpeed +
                      ", goals to win " + goalsToWin);
        }

        void PlaceBanner(AssetBundle bundle)
        {
            GameObject prefab = bundle.Load("banner") as GameObject;
            if (prefab == null)
            {
                Debug.Log("Duel: the bundle has no banner");
                return;
            }
            Instantiate(prefab, new Vector3(0, 0.5f, HalfLength + 1.5f), Quaternion.identity);
            Debug.Log("Duel: banner " + prefab.name + " placed from the bundle");
            bundle.Unload(false);
        }

        // The settings the content server gives, each taken only within what a match can be played
        // with: a ball speed of 1 to 30 units a second, 1 to 99 goals, a greeting of at most 200
        // characters. A value outside them (or not a number: "NaN", "1e39") keeps the built-in one
        // and is named in what this returns; "" when every value was taken.
        string ApplySettings(string text)
        {
            const int MaxGreeting = 200;
            string refused = "";
            foreach (string line in text.Split('\n'))
            {
                string[] pair = line.Trim().Split(new char[] { '=' }, 2);
                if (pair.Length != 2 || pair[0].StartsWith("#"))
                    continue;
                float speed;
                int goals;
                bool taken = true;
                if (pair[0] == "ballSpeed")
                {
                    taken = float.TryParse(pair[1], System.Globalization.NumberStyles.Float, System.Globalization.CultureInfo.InvariantCulture, out speed) &&
                            speed >= 1f && speed <= 30f;
                    if (taken)
                        ballSpeed = speed;
                }
                else if (pair[0] == "goalsToWin")
                {
                    taken = int.TryParse(pair[1], System.Globalization.NumberStyles.Integer, System.Globalization.CultureInfo.InvariantCulture, out goals) &&
                            goals >= 1 && goals <= 99;
                    if (taken)
                        goalsToWin = goals;
                }
                else if (pair[0] == "greeting")
                {
                    taken = pair[1].Length <= MaxGreeting;
                    if (taken)
                        m_Status = pair[1];
                }
                if (!taken)
                {
                    string value = pair[1].Length <= 20 ? pair[1] : pair[1].Substring(0, 20) + "... (" + pair[1].Length + " characters)";
                    refused += (refused == "" ? "" : ", ") + "the setting " + pair[0] + "=" + value + " refused";
                }
            }
            return refused;
        }

        void Host()
        {
            m_HostGoals = m_GuestGoals = 0;
            NetworkConnectionError result = Network.InitializeServer(1, m_Port, false);
            if (result != NetworkConnectionError.NoError)
                m_Status = "Could not host on port " + m_Port + ": " + result;
            Debug.Log("Duel: hosting on port " + m_Port + ": " + result);
        }

        // Network.peerType stays Disconnected until the host has taken the guest in: m_Joining
        // keeps the Join button away meanwhile.
        void Join()
        {
            m_HostGoals = m_GuestGoals = 0;
            NetworkConnectionError result = Network.Connect("127.0.0.1", m_Port);
            m_Joining = result == NetworkConnectionError.NoError;
            m_Status = m_Joining ? "Joining the host on port " + m_Port : "Could not join: " + result;
            Debug.Log("Duel: joining port " + m_Port + ": " + result);
        }

        void OnServerInitialized() { m_Status = "Waiting for a guest on port " + m_Port; }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("Duel: player " + player + " joined");
            m_Status = "Duel on!";
            if (m_Ball == null && !MatchOver)
                Serve();
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("Duel: player " + player + " left");
            Network.RemoveRPCs(player);
            Network.DestroyPlayerObjects(player);
            if (m_Ball != null)
                Network.Destroy(m_Ball);
            m_Ball = null;
            if (!MatchOver)
                m_Status = "Waiting for a guest on port " + m_Port;
            if (Autoplay && MatchOver)
                Application.Quit();
        }

        void OnConnectedToServer()
        {
            ++m_Joins;
            m_Joining = false;
            Debug.Log("Duel: joined as player " + Network.player + " (join " + m_Joins + ")");
            m_Status = "Duel on!";
            Network.Instantiate(guestPrefab, new Vector3(0, 0.25f, HalfLength - 0.5f), Quaternion.identity, 0);
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            m_Joining = false;
            m_Status = "Could not join the host on port " + m_Port + ": " + error;
            Debug.Log("Duel: " + m_Status);
            if (Autoplay)
                Invoke("Join", 1f);
        }

        void OnDisconnectedFromServer(NetworkDisconnection info)
        {
            // The copies the host made here stay after the connection: the guest's paddles and the ball go.
            foreach (Paddle paddle in new System.Collections.Generic.List<Paddle>(Paddle.All))
                if (!paddle.hostSide)
                    Destroy(paddle.gameObject);
            if (DuelBall.Live != null)
                Destroy(DuelBall.Live.gameObject);
            Debug.Log("Duel: left the host (" + info + ")");
            if (!MatchOver)
                m_Status = "Left the duel";
            if (Autoplay && !MatchOver)
                Invoke("Join", 1f);
        }

        void Serve()
        {
            // The guest may have left while the serve waited.
            if (m_Ball != null || Network.connections.Length == 0 || MatchOver)
                return;
            m_Ball = (GameObject)Network.Instantiate(ballPrefab, new Vector3(0, 0.25f, 0), Quaternion.identity, 0);
        }

        // On the host: the ball passed a paddle.
        public void Goal(bool forHost)
        {
            if (forHost)
                ++m_HostGoals;
            else
                ++m_GuestGoals;
            // Only the latest score waits for a guest who joins later.
            Network.RemoveRPCs(networkView.viewID);
            networkView.RPC("Scored", RPCMode.AllBuffered, m_HostGoals, m_GuestGoals);
            Network.Destroy(m_Ball);
            m_Ball = null;
            if (!MatchOver)
                Invoke("Serve", 0.5f);
        }

        [RPC]
        void Scored(int hostGoals, int guestGoals, NetworkMessageInfo info)
        {
            // The host keeps the score: a guest's call would have it end the match as the guest says.
            // Its own call, run here, comes from no connected player.
            if (Network.isServer && Array.IndexOf(Network.connections, info.sender) >= 0)
            {
                Debug.Log("Duel: a score from player " + info.sender + " refused: only the host scores");
                return;
            }
            m_HostGoals = hostGoals;
            m_GuestGoals = guestGoals;
            Debug.Log("Duel: score host " + hostGoals + " guest " + guestGoals + (Network.isServer ? " on the host" : " on the guest") +
                      ", " + Paddle.Count + " paddles");
            if (MatchOver)
            {
                m_Status = (hostGoals > guestGoals ? "Red" : "Blue") + " wins!";
                Debug.Log("Duel: match over, " + m_Status);
                m_OverAt = Time.time;
            }
        }

        void Update()
        {
            if (!Autoplay || !Network.isClient)
                return;
            if (!m_LeftOnce && m_HostGoals + m_GuestGoals > 0)
            {
                m_LeftOnce = true;
                Debug.Log("Duel: leaving after the first goal");
                Network.Disconnect();
            }
            else if (MatchOver && m_OverAt >= 0 && Time.time > m_OverAt + 1f)
            {
                Debug.Log("Duel: autoplay done after " + m_Joins + " joins");
                Network.Disconnect();
                Application.Quit();
            }
        }

        void OnGUI()
        {
            float width = Screen.width;
            GUI.Box(new Rect(10, 10, width - 20, 30), "Red " + m_HostGoals + " : " + m_GuestGoals + " Blue");
            GUI.Label(new Rect(10, 45, width - 20, 24), m_Status);
            if (m_Downloads != null)
            {
                float progress = 0;
                foreach (WWW download in m_Downloads)
                    progress += download.progress / m_Downloads.Length;
                GUI.Box(new Rect(10, 75, width - 20, 22), "");
                GUI.Box(new Rect(10, 75, (width - 20) * progress, 22), "");
                GUI.Label(new Rect(16, 77, width - 32, 22), "Fetching content " + Mathf.RoundToInt(progress * 100) + " %");
                return;
            }
            if (m_ContentMessage != "")
                GUI.Label(new Rect(10, 75, width - 20, 60), m_ContentMessage);
            float y = Screen.height - 50;
            if (m_Joining)
                GUI.Label(new Rect(10, y, width - 20, 40), "Joining...");
            else if (Network.peerType == NetworkPeerType.Disconnected)
            {
                if (GUI.Button(new Rect(10, y, width / 2 - 15, 40), "Host"))
                    Host();
                if (GUI.Button(new Rect(width / 2 + 5, y, width / 2 - 15, 40), "Join"))
                    Join();
            }
            else if (GUI.Button(new Rect(10, y, width - 20, 40), Network.isServer ? "Stop hosting" : "Leave"))
                Network.Disconnect();
        }
    }
}
