// The UI in a real LV2 host: jalv (GTK) on a JACK server with the dummy
// driver loads the plug-in from the build tree and embeds its UI through
// suil. A drag on the large knob, made with XTest, changes the Offset that
// jalv reports; closing the window ends jalv cleanly and leaves nothing.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lv2/uris.h"
#include "support/ci.h"
#include "ui/panel.h"
#include "vstgui/lib/cframe.h"

// Xlib last: its macros (None, Bool) break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x11_windows.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using tidewell::testing::inCI;

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A child process with its output in a file; killed if still running at the end.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& output) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envStrings(env);
        for (char** e = environ; *e; ++e)
            envStrings.emplace_back(*e);
        std::vector<char*> envp;
        for (const std::string& e : envStrings)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Asked to end first, as a killed JACK server or client leaves its
    // entries in JACK's shared registry behind.
    ~Process() {
        if (pid <= 0 || exited) return;
        kill(pid, SIGTERM);
        if (waitFor(5s) == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits up to `timeout` for the process to end; its wait status, or -1.
    int waitFor(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    pid_t pid{0};
    bool exited{false};
};

std::string readFile(const fs::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The values jalv printed for control `symbol`, in order.
std::vector<double> printedValues(const std::string& log, const std::string& symbol) {
    std::vector<double> values;
    const std::regex line("(^|\\n)" + symbol + " = (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
        values.push_back(std::stod((*it)[2]));
    return values;
}

std::string windowName(Display* display, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

// The deepest window under `top` with the editor's default size: the UI's.
Window findEditor(Display* display, Window top) {
    for (Window child : tidewell::lv2host::children(display, top)) {
        if (Window deeper = findEditor(display, child)) return deeper;
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, child, &a) && a.width == tidewell::panelDefaultWidth &&
            a.height == tidewell::panelDefaultHeight &&
            tidewell::lv2host::children(display, child).empty())
            return child;
    }
    return 0;
}

Window findTopLevel(Display* display, const std::string& name) {
    for (Window w : tidewell::lv2host::children(display, DefaultRootWindow(display)))
        if (windowName(display, w) == name) return w;
    return 0;
}

// The value jalv saved for port `symbol` in a state directory's state.ttl.
std::optional<double> savedValue(const fs::path& stateDir, const std::string& symbol) {
    const std::string state = readFile(stateDir / "state.ttl");
    const std::regex port("lv2:symbol \"" + symbol + "\" ;\\s*pset:value (-?[0-9.eE+-]+)");
    std::smatch m;
    if (!std::regex_search(state, m, port)) return std::nullopt;
    return std::stod(m[1]);
}

VSTGUI::CPoint offsetKnobCentre() {
    auto* frame = new VSTGUI::CFrame(
        VSTGUI::CRect(0, 0, tidewell::panelDefaultWidth, tidewell::panelDefaultHeight), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    VSTGUI::CRect r = panel.offset->getViewSize();
    r.offset(panel.root->getViewSize().left, panel.root->getViewSize().top);
    frame->forget();
    return r.getCenter();
}

class Jalv : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXErrors);
        std::string missing;
        display = XOpenDisplay(nullptr);
        if (!display) missing = "an X server (scripts/with-xvfb starts one)";
        for (const char* tool : {"jalv.gtk3", "jackd", "jack_wait", "jack_lsp", "stdbuf"})
            if (!onPath(tool)) missing = tool;
        if (!missing.empty()) {
            if (inCI()) FAIL() << "missing " << missing;
            GTEST_SKIP() << "missing " << missing << " (scripts/install-deps installs it)";
        }
        dir = fs::temp_directory_path() / ("tidewell-jalv-" + std::to_string(getpid()));
        fs::create_directories(dir / "lv2");
        // Only this bundle on the LV2 path: the build tree holds much else.
        fs::create_directory_symlink(TIDEWELL_LV2_BUNDLE_PATH, dir / "lv2" / "Tidewell.lv2");
        server = "tidewell-test-" + std::to_string(getpid());
        env = {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1",
               "JACK_NO_START_SERVER=1",
               // The file chooser's settings stay in memory: no desktop bus here.
               "GSETTINGS_BACKEND=memory", "LV2_PATH=" + (dir / "lv2").string()};
        jackd = std::make_unique<Process>(std::vector<std::string>{"jackd", "--no-realtime", "-n",
                                                                   server, "-d", "dummy", "-r",
                                                                   "48000", "-p", "256"},
                                          env, dir / "jackd.log");
        Process wait({"jack_wait", "-w", "-t", "10"}, env, dir / "jack_wait.log");
        ASSERT_EQ(wait.waitFor(15s), 0) << readFile(dir / "jackd.log");
    }
    void TearDown() override {
        jalv.reset();
        jackd.reset();
        if (display) XCloseDisplay(display);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Every port on the server, as jack_lsp lists them; empty when it could
    // not ask (no answer within its time, or a failure).
    std::optional<std::string> jackPorts() {
        Process lsp({"jack_lsp"}, env, dir / "lsp.log");
        const int status = lsp.waitFor(10s);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return readFile(dir / "lsp.log");
    }
    // Whether the server lists ports of the plug-in's client, once it answers
    // as `wanted` (five seconds at most); empty when jack_lsp never answered.
    std::optional<bool> pluginPortsListed(bool wanted) {
        std::optional<bool> listed;
        for (int i = 0; i < 50 && listed != wanted; ++i) {
            if (i > 0) std::this_thread::sleep_for(100ms);
            const std::optional<std::string> ports = jackPorts();
            // The dummy driver's own ports show that the listing is real.
            if (!ports || ports->find("system:") == std::string::npos) continue;
            listed = ports->find("Tidewell") != std::string::npos;
        }
        return listed;
    }

    void key(KeySym sym, bool control = false) {
        const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (control) XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (control) XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(20ms);
    }
    void type(const std::string& text) {
        for (const char c : text) {
            const std::string name = c == '/' ? "slash" : c == '-' ? "minus" : std::string(1, c);
            key(XStringToKeysym(name.c_str()));
        }
    }
    void focus(Window w) {
        XSetInputFocus(display, w, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(200ms);
    }
    // The shown top-level window called `name`, once it takes input.
    Window waitForTopLevel(const std::string& name, int tries = 200) {
        for (int i = 0; i < tries; ++i) {
            XWindowAttributes a{};
            if (Window w = findTopLevel(display, name);
                w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) {
                std::this_thread::sleep_for(500ms);
                return w;
            }
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    // Saves jalv's state as its menu does (Ctrl+S, a folder name, Enter).
    fs::path saveState(Window top, const std::string& name) {
        const fs::path target = dir / name;
        // A busy machine may drop the first key into a window not yet
        // listening for it: ask again until the dialog shows.
        Window dialog = 0;
        for (int attempt = 0; attempt < 4 && !dialog; ++attempt) {
            focus(top);
            key(XK_s, true);
            dialog = waitForTopLevel("Save State", 60);
        }
        if (!dialog) {
            ADD_FAILURE() << "jalv opened no Save State dialog";
            return {};
        }
        focus(dialog);
        type(target.string());
        // The first Return may only close the name's completion list.
        for (int i = 0; i < 3 && !fs::exists(target / "state.ttl"); ++i) {
            key(XK_Return);
            for (int j = 0; j < 20 && !fs::exists(target / "state.ttl"); ++j)
                std::this_thread::sleep_for(50ms);
        }
        for (int j = 0; j < 100 && !fs::exists(target / "state.ttl"); ++j)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(200ms);
        return target;
    }

    std::string listing() {
        std::string out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            out += e.path().string() + "\n";
        return out;
    }

    void pointer(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(50ms);
    }

    Display* display{nullptr};
    fs::path dir;
    std::string server;
    std::vector<std::string> env;
    std::unique_ptr<Process> jackd;
    std::unique_ptr<Process> jalv;
};

TEST_F(Jalv, ADragOnTheLargeKnobChangesTheOffsetJalvReportsAndClosingLeavesNothing) {
    jalv = std::make_unique<Process>(
        // Line-buffered output: what jalv reports is read while it runs.
        std::vector<std::string>{"stdbuf", "-oL", "jalv.gtk3", "--print-controls",
                                 TIDEWELL_LV2_URI},
        env, dir / "jalv.log");
    ASSERT_GT(jalv->pid, 0);
    Window top = 0, editor = 0;
    for (int i = 0; i < 200 && !editor; ++i) {
        std::this_thread::sleep_for(50ms);
        top = findTopLevel(display, "Tidewell");
        if (top) editor = findEditor(display, top);
    }
    ASSERT_TRUE(editor) << "no embedded editor in jalv's window\n" << readFile(dir / "jalv.log");
    ASSERT_EQ(pluginPortsListed(true), true) << "jalv's ports are not on the server";
    EXPECT_EQ(printedValues(readFile(dir / "jalv.log"), "offset"), std::vector<double>{0.0});
    const fs::path before = saveState(top, "before");
    ASSERT_EQ(savedValue(before, "offset"), 0.0) << readFile(before / "state.ttl") << listing();

    int x = 0, y = 0;
    Window unused = 0;
    const VSTGUI::CPoint knob = offsetKnobCentre();
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), int(knob.x), int(knob.y), &x,
                          &y, &unused);
    pointer(x, y);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int moved = 10; moved <= 60; moved += 10)
        pointer(x, y - moved);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(500ms);

    const fs::path after = saveState(top, "after");
    const std::optional<double> offset = savedValue(after, "offset");
    ASSERT_TRUE(offset) << readFile(after / "state.ttl") << readFile(dir / "jalv.log");
    // The knob crosses its 20 ms in 200 px: 60 px up from 0 is 6 ms.
    EXPECT_NEAR(*offset, 6.0, 0.1);
    // The port holds what the knob's readout shows, a whole tenth of a ms,
    // not the knob's single-precision value beside it.
    EXPECT_EQ(static_cast<float>(*offset), static_cast<float>(std::round(*offset * 10.0) / 10.0))
        << std::setprecision(9) << *offset;
    std::printf("Offset after a 60 px drag: %g ms\n", *offset);

    // Closing the window as a window manager asks: jalv ends by itself.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = top;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, top, False, NoEventMask, &close);
    XSync(display, False);
    const int status = jalv->waitFor(10s);
    ASSERT_NE(status, -1) << "jalv did not end\n" << readFile(dir / "jalv.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                               << readFile(dir / "jalv.log");
    EXPECT_EQ(findTopLevel(display, "Tidewell"), 0u);
    EXPECT_EQ(pluginPortsListed(false), false) << "jalv's ports stay on the server";
}

} // namespace
