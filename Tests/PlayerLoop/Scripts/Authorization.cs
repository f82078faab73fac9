using System;
using IlvarEngine;

namespace PlayerTests
{
    // Asks for a permission not yet granted (bit 4; both named ones start granted), prints whether
    // the engine's dialog is up with its script while the request waits, answers it, and quits once
    // the dialog has gone.
    public class RequestsAuthorization : MonoBehaviour
    {
        AsyncOperation request;
        int updates;

        static int Dialogs()
        {
            return Resources.FindObjectsOfTypeAll(typeof(UserAuthorizationDialog)).Length;
        }

        void Start()
        {
            request = Application.RequestUserAuthorization((UserAuthorization)4);
        }

        void Update()
        {
            ++updates;
            if (updates == 5)
            {
                Console.WriteLine("waiting: dialogs " + Dialogs() + ", done " + request.isDone + ", granted " + Application.HasUserAuthorization((UserAuthorization)4));
                // The dialog's own answer (its "allow" button), which scripts are not given.
                typeof(Application).GetMethod("ReplyToUserAuthorizationRequest", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic,
                                              null, new[] { typeof(bool) }, null).Invoke(null, new object[] { true });
            }
            else if (updates == 8)
            {
                Console.WriteLine("answered: dialogs " + Dialogs() + ", done " + request.isDone + ", granted " + Application.HasUserAuthorization((UserAuthorization)4));
                Application.Quit();
            }
        }
    }
}
