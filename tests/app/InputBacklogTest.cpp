// Input that comes faster than the game's frames, quit requests behind it, and drops onto the
// window: the real game on an X server of its own, with real X input (XTest), a window manager's
// close and an XDND drag source of the test's own. The start script is the demo's with rows of the
// test's: appWillClose and the window's focus changes are logged, and where a row needs it every
// frame is kept long (about 12 frames a second) and a text field full of text has the focus.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/WorldAroundTheGame.h"
#include "support/XPointer.h"

// Last: Xlib's macros (None, Status, True...) would reach the engine's headers.
#include "app/XClient.h"

using namespace QORTest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const char* const kTitle = "Quillmere Ostrowyn";

// After the demo's start script: rows for appWillClose and the focus changes.
const char* const kRows =
    "local demoWillClose = appWillClose\n"
    "function appWillClose()\n"
    "    WriteInfo(\"Backlog test: appWillClose\")\n"
    "    if demoWillClose then demoWillClose() end\n"
    "end\n"
    "local demoFocusLost = appFocusLost\n"
    "function appFocusLost()\n"
    "    WriteInfo(\"Backlog test: focus lost\")\n"
    "    if demoFocusLost then demoFocusLost() end\n"
    "end\n"
    "local demoFocusGain = appFocusGain\n"
    "function appFocusGain()\n"
    "    WriteInfo(\"Backlog test: focus gained\")\n"
    "    if demoFocusGain then demoFocusGain() end\n"
    "end\n";

// Every frame about 80 ms long (the clock of /proc/uptime, in hundredths), and a field of 150
// narrow characters across the bottom of the window (it takes no more than it can show), whose length is logged whenever it changes, with its
// last character.
const char* const kSlowFramesAndAField =
    "local function uptime()\n"
    "    local file = io.open(\"/proc/uptime\")\n"
    "    local seconds = file:read(\"*n\")\n"
    "    file:close()\n"
    "    return seconds\n"
    "end\n"
    "local layer = CreateWindowLayerEntity()\n"
    "local window = layer:createWindow()\n"
    "window:setXY(683, 740)\n"
    "local field = createTextFieldEntity()\n"
    "field:setName(\"backlogField\")\n"
    "field:setFieldWidth(1300)\n"
    "field:setFieldHeight(26)\n"
    "field:setMaxLength(1000)\n"
    "field:setText(string.rep(\"i\", 150))\n"
    "field:setXY(-650, 0)\n"
    "field:attachTo(window)\n"
    "window:registerControl(field)\n"
    "local logged = -1\n"
    "getGameRoot().onUpdate:add(function()\n"
    "    local start = uptime()\n"
    "    while uptime() - start < 0.08 do end\n"
    "    local text = field:getText()\n"
    "    if #text ~= logged then\n"
    "        logged = #text\n"
    "        WriteInfo(string.format(\"Backlog test: field %d last %s\", #text, text:sub(-1)))\n"
    "    end\n"
    "end)\n";

// A drag source of the test's own that drops onto a window with the XDND protocol whether or not
// the window says it takes drops (XdndAware): enter, position and drop, then the dropped data
// handed over through the XdndSelection to whoever asks for it.
class DropSource {
public:
    explicit DropSource(XClient& client)
        : m_client(client),
          m_display(client.display()),
          m_window(XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0)) {}

    // One drop of `data` as `type` ("text/uri-list", "text/plain") onto `target` at a root
    // position. True once the target said it has finished with it (XdndFinished).
    bool drop(Window target, int x, int y, const char* type, const std::string& data, double seconds) {
        const Atom selection = m_client.atom("XdndSelection"), typeAtom = m_client.atom(type);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        m_client.sendMessage(target, m_client.atom("XdndEnter"), {long(m_window), 5L << 24, long(typeAtom), 0, 0});
        m_client.sendMessage(target, m_client.atom("XdndPosition"),
                             {long(m_window), 0, (long(x) << 16) | y, CurrentTime, long(m_client.atom("XdndActionCopy"))});
        m_client.sendMessage(target, m_client.atom("XdndDrop"), {long(m_window), 0, CurrentTime});
        const Atom finished = m_client.atom("XdndFinished");
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
                    XEvent answer{};
                    answer.xselection.type = SelectionNotify;
                    answer.xselection.requestor = request.requestor;
                    answer.xselection.selection = request.selection;
                    answer.xselection.target = request.target;
                    answer.xselection.property = request.property;
                    answer.xselection.time = request.time;
                    XSendEvent(m_display, request.requestor, False, NoEventMask, &answer);
                    XFlush(m_display);
                } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    XClient& m_client;
    Display* m_display;
    Window m_window;
};

// The resident memory of a process in KiB (0 when it cannot be read).
long residentKiB(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The lengths the backlog field logged, in order, each with its last character.
std::vector<std::pair<int, char>> fieldRows(const std::string& log) {
    std::vector<std::pair<int, char>> rows;
    const std::string row = "Backlog test: field ";
    for (size_t at = log.find(row); at != std::string::npos; at = log.find(row, at + 1)) {
        char last = 0;
        int length = 0;
        if (std::sscanf(log.c_str() + at + row.size(), "%d last %c", &length, &last) == 2) rows.emplace_back(length, last);
    }
    return rows;
}

class InputBacklog : public ::testing::Test {
protected:
    // Starts a copy of the game whose start script is the demo's, the rows above and `script`;
    // finds its window (XID, process and corner).
    void startGame(const std::string& script) {
        GameCopy copy(gameExecutable(), installed.path());
        ASSERT_TRUE(copy.copied());
        linkData(demoData(), installed.path() / "Data", {"Scripts/Init.lua"});
        writeStartScript(installed.path() / "Data", std::string(kRows) + script);
        std::string why;
        ASSERT_TRUE(demo.start(copy.path(), why)) << why;
        client = std::make_unique<XClient>(demo.server.display());
        ASSERT_NE(client->display(), nullptr);
        window = client->findWindow(kTitle);
        ASSERT_NE(window, 0u);
        pid = client->processOf(window);
        ASSERT_GT(pid, 0);
    }
    std::string log() const { return gameLogOf(demo.home.path()); }
    bool logged(const std::string& row, double seconds) const { return waitForGameLog(demo.home.path(), row, seconds); }
    std::string output() const { return readFile(demo.output.path() / "run.txt"); }
    // The pointer in the middle of the game's window.
    void pointAtTheWindow() { demo.pointer.move(demo.windowX + 683, demo.windowY + 384); }
    // Sends the request and measures the time to appWillClose and to the exit, which must be
    // a normal one; each within its bound. appWillClose's is the game's processor time, which a
    // busy machine does not stretch as it stretches the wall time: a turn for each notch or key
    // still waiting would be seconds of it.
    void expectPromptQuit(const std::function<void()>& request, const char* what) {
        const auto start = Clock::now();
        const double workBefore = demo.game->processorSeconds();
        request();
        const bool closed = logged("Backlog test: appWillClose", 60);
        const double toClose = secondsSince(start), work = demo.game->processorSeconds() - workBefore;
        const int status = demo.game->wait(60);
        const double toExit = secondsSince(start);
        std::printf("%s: appWillClose after %.2f s (%.2f s of the game's processor time), exit after %.2f s\n", what,
                    toClose, work, toExit);
        EXPECT_TRUE(closed) << what << ": appWillClose never ran\n" << output();
        ASSERT_GE(workBefore, 0) << "the game's processor time cannot be read";
        EXPECT_LT(work, 3.0) << what << ": appWillClose came after " << work << " s of the game's processor time";
        EXPECT_EQ(status, 0) << what << "\n" << output();
        // The end itself (the players' save, a sanitizer build's teardown) took up to 7.5 s after
        // appWillClose at twice the cores' load; 3,000 notches taken even one a frame would hold
        // the end up for some 50 s.
        EXPECT_LT(toExit, 20.0) << what << ": the game ended late";
        const std::string text = output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                   "WARNING: ThreadSanitizer"})
            EXPECT_EQ(text.find(report), std::string::npos) << report << "\n" << text;
    }

    GameOnPrivateDisplay demo{"qor-backlog"};
    TempFolder installed{"qor-backlog-install"};
    std::unique_ptr<XClient> client;
    Window window = 0;
    long pid = 0;
};

// --- a held key's repeats at a low frame rate --------------------------------------------------

// Backspace held for three seconds at the end of a focused field, at about 12 frames a second
// while the server repeats the key 30 times a second: once the key is up the field stops losing
// characters within two frames. A letter typed after the release shows where the deletions ended (it comes
// behind everything the game had queued).
TEST_F(InputBacklog, AHeldKeyStopsWithinTwoFramesOfItsRelease) {
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    ASSERT_NO_FATAL_FAILURE(startGame(kSlowFramesAndAField));
    ASSERT_TRUE(logged("Backlog test: field 150 last i", 60)) << log();
    demo.pointer.click(demo.windowX + 683, demo.windowY + 727);
    ASSERT_TRUE(logged("Text field 'backlogField' has the keyboard focus", 30)) << log();
    ASSERT_TRUE(demo.pointer.tap("End"));  // the click put the cursor under the pointer
    client->repeatHeldKeys();
    ASSERT_TRUE(demo.pointer.key("BackSpace", true));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(demo.pointer.key("BackSpace", false));
    const std::vector<std::pair<int, char>> atRelease = fieldRows(log());
    ASSERT_FALSE(atRelease.empty());
    const int lengthAtRelease = atRelease.back().first;
    ASSERT_TRUE(demo.pointer.tap("q"));
    std::vector<std::pair<int, char>> rows;
    ASSERT_TRUE(waitUntil(
        [&] {
            rows = fieldRows(log());
            return rows.back().second == 'q';
        },
        120))
        << log();
    const int lengthAtTheEnd = rows.back().first - 1;  // before the "q"
    std::printf("deleted while held: %d, after the release: %d\n", 150 - lengthAtRelease,
                lengthAtRelease - lengthAtTheEnd);
    EXPECT_GE(150 - lengthAtRelease, 2) << "the key was not held with repeats";
    // Two frames' deletions at most, and one more that the log shows a frame late (each frame logs
    // the length before its own turn of the pump).
    EXPECT_LE(lengthAtRelease - lengthAtTheEnd, 3) << "characters deleted after the release";
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(60), 0) << output();
}

// --- a quit request behind a burst of wheel notches --------------------------------------------

struct QuitCase {
    const char* name;
    int signal;  // 0: the window manager's close
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }

class QuitBehindWheelNotches : public InputBacklog, public ::testing::WithParamInterface<QuitCase> {};

// 3,000 notches over the window, then the request: appWillClose runs and the game ends at once,
// however many of the notches wait.
TEST_P(QuitBehindWheelNotches, TheGameClosesAtOnce) {
    const QuitCase& c = GetParam();
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    ASSERT_NO_FATAL_FAILURE(startGame(""));
    pointAtTheWindow();
    demo.pointer.wheel(-3000);
    expectPromptQuit(
        [&] {
            if (c.signal) demo.game->signal(c.signal);
            else client->closeAsAWindowManager(window);
        },
        c.name);
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitBehindWheelNotches,
                         ::testing::Values(QuitCase{"Sigterm", SIGTERM}, QuitCase{"Sigint", SIGINT},
                                           QuitCase{"Sighup", SIGHUP}, QuitCase{"WindowManagersClose", 0}),
                         QORTest::caseName);

// --- the window's close behind a burst of distinct keys -----------------------------------------

// 100 letters typed into the focused field at about 12 frames a second: nothing merges them, each
// press and each release takes a turn. The game is stopped (SIGSTOP) while they are typed, so that
// its first read of the display after it goes on takes them all. Once the field has its first
// letter, the window manager's close: the display is read every turn whatever waits in the queue,
// so appWillClose runs within a few turns, long before the field has taken the letters.
TEST_F(InputBacklog, TheWindowsCloseGoesAheadOfABurstOfDistinctKeys) {
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    ASSERT_NO_FATAL_FAILURE(startGame(kSlowFramesAndAField));
    ASSERT_TRUE(logged("Backlog test: field 150 last i", 60)) << log();
    demo.pointer.click(demo.windowX + 683, demo.windowY + 727);
    ASSERT_TRUE(logged("Text field 'backlogField' has the keyboard focus", 30)) << log();
    ASSERT_TRUE(demo.pointer.tap("End"));
    const std::string letters = "abcdefghijklmnopqrstuvwxy";  // no two neighbours alike, round after round
    std::string burst;
    for (int i = 0; i < 4; ++i) burst += letters;
    demo.game->signal(SIGSTOP);
    const bool typed = demo.pointer.type(burst);
    demo.game->signal(SIGCONT);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(logged("Backlog test: field 151 last a", 60)) << log();
    expectPromptQuit([&] { client->closeAsAWindowManager(window); }, "the window's close behind 100 letters");
    // The field's last length before appWillClose: most of the burst was still waiting.
    const std::string text = log();
    const std::vector<std::pair<int, char>> rows = fieldRows(text.substr(0, text.find("Backlog test: appWillClose")));
    ASSERT_FALSE(rows.empty());
    std::printf("letters the field had taken when the game closed: %d of %zu\n", rows.back().first - 150, burst.size());
    EXPECT_LT(rows.back().first, 150 + int(burst.size()) / 2) << "the close waited behind the letters";
}

// --- notches while another window has the focus -------------------------------------------------

// The game paused behind another window (every turn waits a tenth of a second) gets 400 notches;
// the focus comes back and the player clicks "Options": the game has the focus again and the
// click's handler runs within a second or so.
TEST_F(InputBacklog, AClickAfterTheFocusReturnsIsHandledAtOnce) {
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    ASSERT_NO_FATAL_FAILURE(startGame(""));
    client->focusOwnWindow();
    ASSERT_TRUE(logged("Backlog test: focus lost", 30)) << log();
    // The game pauses after a second of its own time without the focus.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pointAtTheWindow();
    demo.pointer.wheel(400);
    // The focus back, and once the game has it (SDL tells of it a moment later) the click.
    const auto start = Clock::now();
    client->focus(window);
    const bool focused = waitUntil(
        [&] {
            const std::string text = log();
            return text.find("Backlog test: focus gained", text.find("Backlog test: focus lost")) != std::string::npos;
        },
        60);
    const double toFocus = secondsSince(start);
    demo.pointer.click(demo.windowX + 683, demo.windowY + 153);
    const bool pressed = logged("Menu demo: pressed Options", 60);
    const double seconds = secondsSince(start);
    std::printf("the focus was back after %.2f s, the click handled %.2f s after the focus was given\n", toFocus,
                seconds);
    EXPECT_TRUE(focused) << log();
    EXPECT_TRUE(pressed) << log();
    // A few turns (the notches, the focus, the press and the release) on a sanitizer build.
    EXPECT_LT(seconds, 5.0) << "the click waited behind the notches";
    demo.game->signal(SIGTERM);
    EXPECT_EQ(demo.game->wait(60), 0) << output();
}

// --- drops onto the window ----------------------------------------------------------------------

// The window does not say it takes drops. A source that drops anyway (a text of 20,000 lines, then
// twelve drops of 500 file paths, about 2 MB each) leaves nothing in the game: its resident memory
// stays as it was, and a quit after the drops is prompt. The sanitizer's quarantine of freed
// memory is off for this run, so that what the game frees is given back as it would be without it.
TEST_F(InputBacklog, DropsLeaveNothingInTheGame) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    demo.extraVariables["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    QOR_SKIP_WITHOUT_PRIVATE_DISPLAY(demo);
    ASSERT_NO_FATAL_FAILURE(startGame(""));
    EXPECT_FALSE(client->hasProperty(window, "XdndAware")) << "the window offers to take drops";
    DropSource source(*client);
    const int x = demo.windowX + 683, y = demo.windowY + 384;
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "dropped line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(source.drop(window, x, y, "text/plain", lines, 30));
    std::string paths;
    for (int i = 0; i < 500; ++i) paths += "file:///tmp/" + std::to_string(i) + std::string(4000, 'p') + "\r\n";
    // Two drops to settle the allocators, then ten measured.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(source.drop(window, x, y, "text/uri-list", paths, 30));
    const long before = residentKiB(pid);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(source.drop(window, x, y, "text/uri-list", paths, 30));
    const long after = residentKiB(pid);
    std::printf("resident memory: %ld KiB before ten drops of %zu KiB, %ld KiB after\n", before, paths.size() / 1024,
                after);
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 8 * 1024) << "the drops' memory was kept";
    expectPromptQuit([&] { demo.game->signal(SIGTERM); }, "after the drops");
}

}  // namespace
