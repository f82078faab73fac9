using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class ServiceTestSupport
    {
        // A service manager whose local player has signed in (frames run until the sign-in arrived).
        public static ServiceManager ReadyServices()
        {
            ServiceManager services = new GameObject("Services").AddComponent<ServiceManager>();
            services.Authenticate();
            GameHost.RunFrame();
            Check.True(services.IsReady(), "Game Center ready");
            GameHost.TakeGameCenterCalls();
            return services;
        }
    }
}
