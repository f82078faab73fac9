// Location and heading over the local location service: the statuses' rules, heading turned by the
// shell's orientation, a refused service, fixed positions, and gpsd's reports read from a loopback
// server that speaks its JSON protocol.

#include "Platform/Services/LocalLocation.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Input/TouchInput.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// The location input and the local settings are shared by the whole process, so a test that starts
// the service calls this first. It drops what an earlier test left, allows the service for the
// user and turns compensation off, so that a test sets only what it varies.
void Fresh()
{
    ResetLocationInput();
    ResetLocalLocationSettings();
    SetLocalLocationEnabledByUser(true);
    SetCompensateSensors(false);
}

// The orientation source is handed over as a bare function address, so the value it reports has to
// live outside it. The heading test changes this between its cases.
int gOrientation = 1;
int Orientation()
{
    return gOrientation;
}

// Walks the status through its cycle: 1 after a start, 2 once a pump has delivered a position, 0
// after a stop. The calls return the status they leave behind, so their results are compared
// directly.
TEST(Location, StartsAndStopsByItsStatus)
{
    Fresh();
    SetLocalLocationFixedPosition(48.5, 7.25, 140.0, 5.0);
    EXPECT_EQ(StartLocationService(), 1);
    SetDesiredLocationAccuracy(3.0f, 7.0f);
    EXPECT_EQ(StartLocationService(), 1) << "a second start before the first update starts again";
    EXPECT_EQ(StopLocationService(), 1) << "a start in progress is not stopped";
    // A start delivers nothing by itself. The fixed position is read on this first pump, and that
    // reading is what moves the status from 1 to 2.
    PumpLocationUpdates();
    EXPECT_EQ(GetLocationServiceStatus(), 2);
    EXPECT_FLOAT_EQ(GetLastLocation().latitude, 48.5f);
    EXPECT_FLOAT_EQ(GetLastLocation().altitude, 140.0f);
    // 1.7e9 seconds after the start of 1970 falls in November 2023, so a zero timestamp or one
    // counted from the start of the process fails here.
    EXPECT_GT(GetLastLocation().timestamp, 1.7e9);
    EXPECT_EQ(StartLocationService(), 2) << "running: nothing changes";
    EXPECT_EQ(StopLocationService(), 0);
    EXPECT_FLOAT_EQ(GetLastLocation().longitude, 7.25f) << "the record stays after a stop";
}

TEST(Location, ARefusedServiceFailsBothStatuses)
{
    Fresh();
    SetLocalLocationEnabledByUser(false);
    // A position is configured on purpose: the failure then comes from the user's refusal and not
    // from the lack of a source.
    SetLocalLocationFixedPosition(1.0, 2.0, 0.0, 5.0);
    EXPECT_FALSE(IsLocationServiceEnabledByUser());
    // The refusal does not show in the start's result, which is still 1. It appears on the next
    // pump, so a caller has to go on polling the status.
    EXPECT_EQ(StartLocationService(), 1);
    PumpLocationUpdates();
    EXPECT_EQ(GetLocationServiceStatus(), 3);
    EXPECT_EQ(GetHeadingStatus(), 3);
    EXPECT_FALSE(IsCompassEnabled());
    EXPECT_EQ(GetLastLocation().latitude, 0.0f) << "nothing was read";
    EXPECT_EQ(StartLocationService(), 1) << "a start after a failure initialises again";
}

// Each case feeds the same heading of 10 degrees and raw vector (1, 2, 3), and only the
// orientation and the compensation flag change. Orientation 4 adds 270, 3 adds 90 and 2 adds 180,
// while 1 adds nothing. The last row repeats orientation 4 without compensation and must keep the
// values as they came.
TEST(Location, HeadingsTurnByTheOrientationWhenCompensating)
{
    Fresh();
    SetTouchInputOrientationSource(&Orientation);
    const struct
    {
        int orientation;
        bool compensate;
        // One expected value serves the magnetic and the true heading, because both go in as 10
        // and must be turned alike.
        float stored;
        // The expected raw x and y. With (1, 2) going in, orientation 4 gives (y, -x) = (2, -1), 3
        // gives (-y, x) = (-2, 1) and 2 negates both; z is expected to stay 3 in every case.
        float x, y;
    } cases[] = {
        {4, true, 280.0f, 2.0f, -1.0f}, {3, true, 100.0f, -2.0f, 1.0f}, {2, true, 190.0f, -1.0f, -2.0f},
        {1, true, 10.0f, 1.0f, 2.0f},   {4, false, 10.0f, 1.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        gOrientation = c.orientation;
        SetCompensateSensors(c.compensate);
        OnHeadingUpdate(10.0f, 10.0f, 1.0f, 2.0f, 3.0f, 5.0);
        EXPECT_FLOAT_EQ(GetLastHeading().magneticHeading, c.stored) << "o = " << c.orientation << " " << c.compensate;
        EXPECT_FLOAT_EQ(GetLastHeading().trueHeading, c.stored) << "o = " << c.orientation;
        EXPECT_FLOAT_EQ(GetLastHeading().raw[0], c.x) << "o = " << c.orientation;
        EXPECT_FLOAT_EQ(GetLastHeading().raw[1], c.y) << "o = " << c.orientation;
        EXPECT_FLOAT_EQ(GetLastHeading().raw[2], 3.0f);
    }
    // The compass counts as enabled from the heading updates alone: this test neither starts the
    // service nor calls SetHeadingUpdatesEnabled.
    EXPECT_TRUE(IsCompassEnabled());
    // Fresh does not touch the orientation source, so it is removed here; otherwise later tests
    // would keep reading gOrientation.
    SetTouchInputOrientationSource(nullptr);
    SetCompensateSensors(false);
}

// The file holds a fix at latitude 1, a report of another class and a fix at latitude 2. The first
// pump must stop at the first fix, and the second must skip the middle line within the same turn
// to reach 2.
TEST(Location, AReplayedFileGivesOneReportPerTurn)
{
    Fresh();
    // The process ID keeps test processes running side by side from overwriting each other's file.
    const std::string file = "/tmp/ilvar-location-replay-" + std::to_string(getpid()) + ".json";
    {
        FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("{\"class\":\"TPV\",\"mode\":2,\"lat\":1.0,\"lon\":1.0}\n"
                   "{\"class\":\"SKY\"}\n"
                   "{\"class\":\"TPV\",\"mode\":2,\"lat\":2.0,\"lon\":1.0}\n",
                   out);
        std::fclose(out);
    }
    SetLocalLocationReplayFile(file);
    SetDesiredLocationAccuracy(10.0f, 0.0f);
    StartLocationService();
    PumpLocationUpdates();
    EXPECT_FLOAT_EQ(GetLastLocation().latitude, 1.0f);
    PumpLocationUpdates();
    EXPECT_FLOAT_EQ(GetLastLocation().latitude, 2.0f) << "other report classes are passed over";
    std::remove(file.c_str());
    ResetLocationInput();
}

TEST(Location, GpsdReportsAreRead)
{
    struct Case
    {
        const char* line;
        // What ParseGpsdReport must return. When it is false, the kind and value of the row are
        // only fillers, since the loop moves on before it compares them.
        bool read;
        LocationReading::Kind kind;
        // The latitude for a fix and the magnetic heading for a heading report.
        double value;
    };
    // The second row carries a full position but mode 1, which is gpsd's value for no fix, so the
    // mode must be enough to reject it. The last row checks that text which is not JSON is
    // refused.
    const Case cases[] = {
        {R"({"class":"TPV","mode":3,"time":"2026-01-02T03:04:05.500Z","lat":52.5,"lon":13.4,"altHAE":34.0,"eph":4.5,"epv":8.0})", true,
         LocationReading::kFix, 52.5},
        {R"({"class":"TPV","mode":1,"lat":52.5,"lon":13.4})", false, LocationReading::kFix, 0.0},
        {R"({"class":"ATT","heading":271.5,"mag_x":1.0,"mag_y":2.0,"mag_z":3.0})", true, LocationReading::kHeading, 271.5},
        {R"({"class":"SKY"})", false, LocationReading::kFix, 0.0},
        {"not json", false, LocationReading::kFix, 0.0},
    };
    for (const Case& c : cases)
    {
        // Made anew for each row, so a value left by an earlier report cannot satisfy a later
        // check.
        LocationReading reading;
        ASSERT_EQ(ParseGpsdReport(c.line, reading), c.read) << c.line;
        if (!c.read)
            continue;
        EXPECT_EQ(reading.kind, c.kind) << c.line;
        EXPECT_DOUBLE_EQ(c.kind == LocationReading::kFix ? reading.latitude : reading.magneticHeading, c.value) << c.line;
    }
    LocationReading fix;
    ParseGpsdReport(cases[0].line, fix);
    // 2026-01-02T00:00:00Z is 1767312000 seconds after the start of 1970. Adding 3 h 4 min 5.5 s,
    // which is 11045.5 seconds, gives this number, so the fraction and the UTC reading are both
    // checked.
    EXPECT_DOUBLE_EQ(fix.timestamp, 1767323045.5);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy, 4.5);
}

TEST(Location, FixesAndHeadingsArriveFromGpsd)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one. getsockname then writes it back
    // into the address, from which the service's address text is built below.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Listening begins before the thread starts and before the service connects, so a connection
    // made ahead of the accept waits in the queue and is not refused.
    listen(listener, 1);
    std::string watch;
    std::atomic<bool> seen{false};
    std::thread server([&] {
        const int client = accept(listener, nullptr, nullptr);
        char buffer[256];
        // Waits for the client's first bytes, so the reports go out only after the client has
        // spoken. The text is kept for the check after the join.
        const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        // recv gives -1 on failure, which as a size would be enormous; a failure or an early close
        // leaves the text empty instead.
        watch.assign(buffer, n > 0 ? size_t(n) : 0);
        const std::string reports = "{\"class\":\"VERSION\"}\n"
                                    "{\"class\":\"TPV\",\"mode\":2,\"lat\":10.0,\"lon\":20.0}\n"
                                    "{\"class\":\"ATT\",\"heading\":45.0,\"mag_x\":1,\"mag_y\":0,\"mag_z\":0}\n";
        send(client, reports.data(), reports.size(), 0);
        // The server hangs up once the reports have been seen (or after 10 s), however slow the
        // test's turns are.
        for (int i = 0; i < 1000 && !seen.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(client);
    });
    Fresh();
    SetLocalLocationGpsdAddress("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    // The address alone makes headings available; nothing has been connected or pumped yet.
    ASSERT_TRUE(IsLocalHeadingAvailable());
    StartLocationService();
    SetHeadingUpdatesEnabled(true);
    EXPECT_EQ(GetHeadingStatus(), 1);
    // Ends as soon as both statuses are 2. The limit of 2000 turns with 5 ms of sleep each comes
    // to at least 10 seconds before the test gives up.
    for (int i = 0; i < 2000 && (GetLocationServiceStatus() != 2 || GetHeadingStatus() != 2); ++i)
    {
        PumpLocationUpdates();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(GetLocationServiceStatus(), 2);
    EXPECT_FLOAT_EQ(GetLastLocation().longitude, 20.0f);
    EXPECT_EQ(GetHeadingStatus(), 2);
    EXPECT_FLOAT_EQ(GetLastHeading().magneticHeading, 45.0f);
    // Lets the server leave its wait and close the connection. Without it the join below would
    // last until the server's own 10 seconds are over.
    seen.store(true);
    server.join();
    // rfind with position 0 asks whether the text begins with the command. The server thread
    // writes the string, so it is read only after the join.
    EXPECT_EQ(watch.rfind("?WATCH={", 0), 0u) << watch;
    // The join means that the server has already closed its end, so these turns need no sleep
    // between them.
    for (int i = 0; i < 20 && GetLocationServiceStatus() != 3; ++i)
        PumpLocationUpdates();
    EXPECT_EQ(GetLocationServiceStatus(), 3) << "a closed connection is a failure";
    close(listener);
    ResetLocationInput();
}

// Each connection: a report whose position is not numbers, then a fix, then the server hangs up.
// Every loss is reported (the status fails again after the second connection ends), and a report
// without numbers is no fix.
TEST(Location, EveryLossOfGpsdIsReportedAndAFixNeedsNumbers)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 2);
    // Counts how often the main thread has seen the status reach 2. The server holds connection 0
    // open until this is 1 and connection 1 until it is 2.
    std::atomic<int> running{0};
    std::thread server([&] {
        for (int connection = 0; connection < 2; ++connection)
        {
            const int client = accept(listener, nullptr, nullptr);
            char buffer[256];
            (void)!recv(client, buffer, sizeof(buffer), 0);
            const std::string bad = "{\"class\":\"TPV\",\"mode\":3,\"lat\":\"north\",\"lon\":20.0}\n";
            send(client, bad.data(), bad.size(), 0);
            // Gives the client turns in which only the malformed report has arrived. If that
            // report were taken as a fix, the status would reach 2 here with a latitude below 10.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The latitude is 10 on the first connection and 11 on the second.
            const std::string fix = "{\"class\":\"TPV\",\"mode\":3,\"lat\":" + std::to_string(10 + connection) + ",\"lon\":20.0}\n";
            send(client, fix.data(), fix.size(), 0);
            // It hangs up once the fix has been seen (or after 10 s): a fix and the hang-up read in
            // one turn would show no running status in between.
            for (int i = 0; i < 1000 && running.load() <= connection; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            close(client);
        }
    });
    Fresh();
    SetLocalLocationGpsdAddress("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    StartLocationService();
    std::string statuses;
    // The status right after the start is the baseline, so the initial 1 is not part of the
    // recorded string.
    int last = GetLocationServiceStatus();
    const auto start = std::chrono::steady_clock::now();
    // Nothing here starts the service again: pumping alone has to bring it back after the first
    // loss. The loop ends after four changes or after five seconds.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5) && statuses.size() < 4)
    {
        PumpLocationUpdates();
        const int status = GetLocationServiceStatus();
        if (status != last)
        {
            statuses += std::to_string(status);
            if (status == 2)
            {
                EXPECT_GE(GetLastLocation().latitude, 10.0f) << "no fix at 0, 0";
                ++running;
            }
            last = status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(statuses, "2323") << "running, lost, running again, lost again";
    server.join();
    close(listener);
    ResetLocationInput();
}
} // namespace
