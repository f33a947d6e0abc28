// Drives a program's window on an X server from outside, as a user does, and times each step
// from sending the input to the program being idle with its window painted.
//
// Idle and painted: the program's GUI thread answers _NET_WM_PING only between events, and its
// answer reaches the server after every drawing request the program made before it. A ping can
// still overtake the input (the server queues fake input for its next turn, and the toolkit
// may answer a ping before it hands a queued click to the widget), and work may run on other
// threads. So after the input, three ping round trips in a row, then 50 ms in which the process
// (all threads) uses no CPU, has no runnable thread and draws nothing into the window (XDamage).
// Anything seen in those 50 ms starts another round. The step ends at the last sign of work:
// the first answer after the input, an answer that came late or after CPU use, a damage event,
// or a CPU sample that moved.
//
// How long the window leaves a ping unanswered (--pings): from the input until it is idle, a
// ping every 50 ms, each on time whether the last was answered or not (a round trip above that
// goes out when one is due is that one). Each counts from its sending to its answer, one still
// unanswered at idle until it is answered; the longest is printed after the step's time.
// Answering one costs the program CPU: a round trip in which another was answered allows that
// much more. One due in the 50 ms goes out then; there only more CPU than answering takes
// counts as work, and a late answer or a thread still running after it starts the 50 ms again.
//
//   window_probe launch LOG PROGRAM [ARG...]  starts it; prints "WINDOW PID MS" once its window
//                                             is shown and idle; exits when the program does
//   window_probe click [--pings] WINDOW PID X Y
//                                             mouse button 1 at X Y in the window; prints ms
//   window_probe keys [--pings] WINDOW PID COMBO...
//                                             e.g. ctrl+v, or ctrl+a ctrl+c sent together;
//                                             prints ms from the last key press
//   window_probe copy WINDOW PID FILE         ctrl+a ctrl+c, then fetch FILE as below, pinging
//                                             from the keys until idle after the fetch; prints
//                                             the keys' ms, then the fetch's ms and the longest
//                                             ping
//   window_probe drop [--pings] WINDOW PID X Y FILE
//                                             FILE's text dragged in from another client and
//                                             dropped at X Y in the window (XDND); prints ms
//                                             from the drop, the step ending no sooner than the
//                                             window's XdndFinished; fails when not taken
//   window_probe idle-cpu PID SECONDS         prints the process's CPU use, % of one core
//   window_probe fetch FILE                   gets the CLIPBOARD as UTF8_STRING into FILE;
//                                             prints ms from the request to the last byte
//   window_probe close WINDOW                 asks the window to close (WM_DELETE_WINDOW)
// With WINDOW_PROBE_TRACE set, each ping answer and each round go to stderr.
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr auto quiet_time = 50ms;
constexpr auto sample_every = 1ms;
constexpr auto late_answer = 2ms;           // a ping answer slower than this: the thread was busy
constexpr auto cpu_moved = 100us;           // CPU used within one sample that counts as work
constexpr auto longest_step = std::chrono::minutes(5); // then the program counts as never idle
constexpr auto ping_every = 50ms;                      // --pings: the schedule from the input
// The most answering a ping on the schedule takes: after the quiet time a bare window took up
// to 0.35 ms on a 2-core virtual machine, the thread and its caches gone cold.
constexpr auto answering_cpu = 1ms;
constexpr int answering_samples = 5; // the most samples until that answer has run its course
const bool trace = std::getenv("WINDOW_PROBE_TRACE") != nullptr; // each round on stderr

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "window_probe: %s\n", what.c_str());
    std::exit(1);
}

double ms(steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct x_server {
    Display* display = nullptr;
    Window root = 0;
    Atom wm_protocols = 0;
    Atom net_wm_ping = 0;
    int damage_event = 0;
};

x_server connect_server()
{
    x_server x;
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr)
        fail("cannot open the display");
    x.root = DefaultRootWindow(x.display);
    x.wm_protocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
    x.net_wm_ping = XInternAtom(x.display, "_NET_WM_PING", False);
    int damage_error = 0;
    if (!XDamageQueryExtension(x.display, &x.damage_event, &damage_error))
        fail("the server has no DAMAGE extension");
    // Ping answers go to the root window; a new top-level window's MapNotify too.
    XSelectInput(x.display, x.root, StructureNotifyMask | SubstructureNotifyMask);
    return x;
}

// The window under watch: its program's process and the drawing into it.
struct target {
    x_server& x;
    Window window;
    pid_t pid;
    clockid_t cpu_clock{};
    Damage damage{};
    long pings_sent = 0;
    steady::time_point last_damage{};
    // --pings: the schedule, the pings on it not answered yet (serial -> sent), the longest
    // wait, answers to them other than the one waited for, and the last of those that came late.
    bool on_schedule = false;
    steady::time_point next_ping{};
    std::map<long, steady::time_point> unanswered{};
    steady::duration longest_wait{};
    long other_answers = 0;
    steady::time_point last_late{};
};

void watch(target& t)
{
    if (clock_getcpuclockid(t.pid, &t.cpu_clock) != 0)
        fail("no CPU clock for process " + std::to_string(t.pid));
    t.damage = XDamageCreate(t.x.display, t.window, XDamageReportNonEmpty);
}

steady::duration cpu_time(const target& t)
{
    timespec ts{};
    if (clock_gettime(t.cpu_clock, &ts) != 0)
        fail("process " + std::to_string(t.pid) + " is gone");
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// True when a thread of the process is running or waiting for a core.
bool any_thread_runnable(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return false;
    bool runnable = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t name_end = line.rfind(')'); // the name may hold spaces and brackets
        if (name_end != std::string::npos && name_end + 2 < line.size()
            && line[name_end + 2] == 'R') {
            runnable = true;
            break;
        }
    }
    closedir(dir);
    return runnable;
}

// Waits until the connection has an event or the time is up; false when it is up.
bool wait_for_event(Display* display, steady::duration timeout)
{
    if (XPending(display) > 0)
        return true;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    timeval tv{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &tv);
    return XPending(display) > 0;
}

// Handles one event for the target; true when it is the answer to ping `serial`.
bool handle(target& t, const XEvent& event, long serial)
{
    if (event.type == t.x.damage_event + XDamageNotify) {
        XDamageSubtract(t.x.display, t.damage, None, None);
        t.last_damage = steady::now();
        return false;
    }
    if (event.type != ClientMessage || event.xclient.message_type != t.x.wm_protocols
        || static_cast<Atom>(event.xclient.data.l[0]) != t.x.net_wm_ping)
        return false;
    const long answered = event.xclient.data.l[1];
    if (const auto sent = t.unanswered.find(answered); sent != t.unanswered.end()) {
        const steady::time_point now = steady::now();
        t.longest_wait = std::max(t.longest_wait, now - sent->second);
        if (answered != serial) { // the one waited for is judged by its waiter
            ++t.other_answers;
            if (now - sent->second > late_answer)
                t.last_late = now;
        }
        t.unanswered.erase(sent);
    }
    return answered == serial;
}

void handle_pending(target& t)
{
    while (XPending(t.x.display) > 0) {
        XEvent event;
        XNextEvent(t.x.display, &event);
        handle(t, event, -1);
    }
}

bool ping_due(const target& t)
{
    return t.on_schedule && steady::now() >= t.next_ping;
}

// Sends a ping; it is on the schedule when one is due. Returns its serial.
long send_ping(target& t)
{
    const long serial = ++t.pings_sent;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = t.window;
    event.xclient.message_type = t.x.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(t.x.net_wm_ping);
    event.xclient.data.l[1] = serial; // the timestamp's place: the answer carries it back
    event.xclient.data.l[2] = static_cast<long>(t.window);
    XSendEvent(t.x.display, t.window, False, NoEventMask, &event);
    XFlush(t.x.display);
    if (ping_due(t)) {
        const steady::time_point now = steady::now();
        t.unanswered[serial] = now;
        while (t.next_ping <= now) // a time missed while this process had no core is let go
            t.next_ping += ping_every;
    }
    return serial;
}

[[noreturn]] void still_busy()
{
    fail("the program was still busy " + std::to_string(longest_step.count())
         + " minutes after the input");
}

// The next event for the target, sending the pings that fall due meanwhile; false when the
// time is up first.
bool next_event(target& t, steady::time_point give_up, XEvent& event)
{
    for (;;) {
        if (ping_due(t))
            send_ping(t);
        const steady::time_point until =
            t.on_schedule ? std::min(give_up, t.next_ping) : give_up;
        if (wait_for_event(t.x.display, until - steady::now())) {
            XNextEvent(t.x.display, &event);
            return true;
        }
        if (steady::now() >= give_up)
            return false;
    }
}

// One ping round trip; returns when the answer arrived.
steady::time_point ping(target& t, steady::time_point give_up)
{
    const long serial = send_ping(t);
    for (XEvent event; next_event(t, give_up, event);)
        if (handle(t, event, serial))
            return steady::now();
    still_busy();
}

// Waits for the answers to every ping on the schedule sent so far.
void answer_all(target& t, steady::time_point give_up)
{
    for (XEvent event; !t.unanswered.empty();) {
        if (!next_event(t, give_up, event))
            still_busy();
        handle(t, event, -1);
    }
}

// From the input on, a ping every ping_every until finish_pings.
void start_pings(target& t, steady::time_point input)
{
    t.on_schedule = true;
    t.next_ping = input;
    t.unanswered.clear();
    t.longest_wait = {};
}

// The longest wait of a ping on the schedule, the last of them answered.
steady::duration finish_pings(target& t)
{
    t.on_schedule = false;
    answer_all(t, steady::now() + longest_step);
    return t.longest_wait;
}

// Waits until the target is idle and painted (see the top of the file); returns when its work
// ended, at the earliest `input` (when the input was sent).
steady::time_point settle(target& t, steady::time_point input)
{
    const steady::time_point give_up = input + longest_step;
    steady::time_point end = input;
    t.last_damage = {};
    t.last_late = {};
    steady::duration cpu = cpu_time(t);
    for (bool first_round = true;; first_round = false) {
        if (steady::now() > give_up) // say, a cursor blink that takes longer than its period
            still_busy();
        for (int i = 0; i < 3; ++i) {
            // An answer marks work when it is the first, when it came late, or when the process
            // used more CPU since the last answer than answering costs: work that fitted
            // between two answers.
            const long others = t.other_answers;
            const steady::time_point sent = steady::now();
            const steady::time_point answer = ping(t, give_up);
            const steady::duration answer_cpu = cpu_time(t);
            if (trace)
                std::fprintf(stderr, "ping %d answered at %.3f ms, cpu +%.3f ms\n", i,
                             ms(answer - input), ms(answer_cpu - cpu));
            if ((first_round && i == 0) || answer - sent > late_answer
                || answer_cpu - cpu > cpu_moved * (1 + t.other_answers - others))
                end = std::max(end, answer);
            cpu = answer_cpu;
        }
        answer_all(t, give_up); // one sent while waiting for the last answer
        handle_pending(t);
        end = std::max({end, t.last_damage, t.last_late});

        steady::time_point quiet_from = steady::now();
        cpu = cpu_time(t);
        bool busy = false;
        // A ping on the schedule in the 50 ms: answering it takes CPU and a running thread for a
        // while, and the answer may come late when the program waits for a core, none of which
        // is the step's work. Work is more CPU than answering takes; a late answer, or a thread
        // still running after it, starts the 50 ms again, to see whether the program is busy.
        int answering = 0; // samples left for the answer to run its course
        bool late = false;
        steady::duration cpu_before_ping{};
        while (!busy && (steady::now() - quiet_from < quiet_time || answering > 0)) {
            if (ping_due(t)) {
                cpu_before_ping = cpu;
                const steady::time_point sent = steady::now();
                late = ping(t, give_up) - sent > late_answer;
                answering = answering_samples;
                continue;
            }
            std::this_thread::sleep_for(sample_every);
            handle_pending(t);
            const steady::duration now_cpu = cpu_time(t);
            const steady::time_point now = steady::now();
            if (answering > 0) { // until a sample at rest
                busy = now_cpu - cpu_before_ping > answering_cpu || t.last_damage > quiet_from;
                const bool moved = now_cpu - cpu > cpu_moved || any_thread_runnable(t.pid);
                answering = moved ? answering - 1 : 0;
                if (!busy && answering == 0 && (moved || late)) {
                    if (now > give_up)
                        still_busy();
                    quiet_from = now;
                    if (trace)
                        std::fprintf(stderr, "again at %.3f ms: a ping on the schedule, %s\n",
                                     ms(now - input), late ? "answered late" : "still running");
                }
            } else {
                busy = now_cpu - cpu > cpu_moved || t.last_damage > quiet_from
                       || any_thread_runnable(t.pid);
            }
            if (busy)
                end = std::max(end, now);
            if (busy && trace)
                std::fprintf(stderr, "busy at %.3f ms: cpu +%.3f ms, damage at %.3f ms\n",
                             ms(now - input), ms(now_cpu - cpu), ms(t.last_damage - input));
            cpu = now_cpu;
        }
        if (trace)
            std::fprintf(stderr, "round: end %.3f ms after input, %s\n", ms(end - input),
                         busy ? "busy" : "quiet");
        if (!busy)
            return end;
    }
}

void print_ms(steady::duration d)
{
    std::printf("%.3f\n", ms(d));
}

// A step's time and, with --pings, the longest a ping on the schedule waited.
void print_step(steady::duration took, bool pings, steady::duration longest_wait)
{
    if (pings)
        std::printf("%.3f %.3f\n", ms(took), ms(longest_wait));
    else
        print_ms(took);
}

KeyCode keycode(Display* display, const std::string& name)
{
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0)
        fail("no key named " + name);
    return code;
}

// "ctrl+a" -> the modifiers' key names and the key's.
std::vector<std::string> split_combo(const std::string& combo)
{
    std::vector<std::string> parts;
    std::stringstream in(combo);
    for (std::string part; std::getline(in, part, '+');) {
        if (part == "ctrl")
            part = "Control_L";
        else if (part == "shift")
            part = "Shift_L";
        parts.push_back(part);
    }
    return parts;
}

int click(int argc, char** argv, bool pings)
{
    if (argc != 6)
        fail("usage: click [--pings] WINDOW PID X Y");
    x_server x = connect_server();
    target t{x, std::stoul(argv[2], nullptr, 0), std::stoi(argv[3])};
    watch(t);
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(x.display, t.window, x.root, std::stoi(argv[4]), std::stoi(argv[5]),
                          &root_x, &root_y, &child);
    // Moving in and pressing down repaint too (hover, the pressed look): each settles first,
    // so that only the release, where the click happens, is timed.
    XTestFakeMotionEvent(x.display, DefaultScreen(x.display), root_x, root_y, CurrentTime);
    XFlush(x.display);
    settle(t, steady::now());
    XTestFakeButtonEvent(x.display, 1, True, CurrentTime);
    XFlush(x.display);
    settle(t, steady::now());
    // The clock is read before the flush: once the server has the input, this process may
    // lose its core to the server and the program for longer than the step takes.
    XTestFakeButtonEvent(x.display, 1, False, CurrentTime);
    const steady::time_point input = steady::now();
    XFlush(x.display);
    if (pings)
        start_pings(t, input);
    const steady::duration took = settle(t, input) - input;
    print_step(took, pings, pings ? finish_pings(t) : steady::duration{});
    return 0;
}

// The keys of COMBO..., and the modifiers they share.
struct key_presses {
    std::vector<KeyCode> modifiers;
    std::vector<KeyCode> keys;
};

key_presses read_combos(Display* display, const std::vector<std::string>& combos)
{
    // All combos share the first one's modifiers: held down once, around all the keys.
    std::vector<std::string> modifiers = split_combo(combos.front());
    modifiers.pop_back();
    key_presses presses;
    for (const std::string& modifier : modifiers)
        presses.modifiers.push_back(keycode(display, modifier));
    for (const std::string& combo : combos) {
        std::vector<std::string> parts = split_combo(combo);
        presses.keys.push_back(keycode(display, parts.back()));
        parts.pop_back();
        if (parts != modifiers)
            fail("every combo needs the same modifiers");
    }
    return presses;
}

// Holds the modifiers down, or lets them go, and waits until the program is idle again.
void hold_modifiers(target& t, const key_presses& presses, bool down)
{
    for (const KeyCode code : presses.modifiers)
        XTestFakeKeyEvent(t.x.display, code, down ? True : False, CurrentTime);
    XFlush(t.x.display);
    settle(t, steady::now());
}

// Presses and releases each key, the modifiers held; returns the time from the input to idle.
steady::duration press_keys(target& t, const key_presses& presses, bool pings)
{
    for (const KeyCode code : presses.keys) {
        XTestFakeKeyEvent(t.x.display, code, True, CurrentTime);
        XTestFakeKeyEvent(t.x.display, code, False, CurrentTime);
    }
    const steady::time_point input = steady::now(); // before the flush, as for a click
    XFlush(t.x.display);
    if (pings)
        start_pings(t, input);
    return settle(t, input) - input;
}

int keys(int argc, char** argv, bool pings)
{
    if (argc < 5)
        fail("usage: keys [--pings] WINDOW PID COMBO...");
    x_server x = connect_server();
    target t{x, std::stoul(argv[2], nullptr, 0), std::stoi(argv[3])};
    watch(t);
    const key_presses presses = read_combos(x.display, {argv + 4, argv + argc});
    hold_modifiers(t, presses, true);
    const steady::duration took = press_keys(t, presses, pings);
    const steady::duration longest_wait = pings ? finish_pings(t) : steady::duration{};
    hold_modifiers(t, presses, false);
    print_step(took, pings, longest_wait);
    return 0;
}

// A drop from another client: the drag runs on a thread with a connection of its own while
// this one watches the window. The input is the XdndDrop; the program may fetch the text and
// take it in before it says it is done (XdndFinished), and the step ends no sooner.
int drop(int argc, char** argv, bool pings)
{
    if (argc != 7)
        fail("usage: drop [--pings] WINDOW PID X Y FILE");
    std::ifstream file(argv[6], std::ios::binary);
    if (!file)
        fail(std::string("cannot read ") + argv[6]);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string text = std::move(bytes).str();
    x_server x = connect_server();
    target t{x, std::stoul(argv[2], nullptr, 0), std::stoi(argv[3])};
    watch(t);
    const int at_x = std::stoi(argv[4]);
    const int at_y = std::stoi(argv[5]);
    Display* dragging = XOpenDisplay(nullptr);
    if (dragging == nullptr)
        fail("cannot open a second connection to the display");

    struct drag_state {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<steady::time_point> dropped; // under the lock
        std::optional<int> status;                 // under the lock: the drag has returned
    } drag;
    std::thread source([&] {
        const int status = drop_text(dragging, t.window, at_x, at_y, text, [&] {
            const steady::time_point now = steady::now();
            const std::lock_guard hold(drag.lock);
            drag.dropped = now;
            drag.changed.notify_all();
        });
        const std::lock_guard hold(drag.lock);
        drag.status = status;
        drag.changed.notify_all();
    });
    const auto returned = [&] {
        const std::lock_guard hold(drag.lock);
        return drag.status.has_value();
    };
    std::optional<steady::time_point> dropped;
    {
        std::unique_lock hold(drag.lock);
        drag.changed.wait(hold, [&] { return drag.dropped || drag.status; });
        dropped = drag.dropped;
    }
    if (dropped && pings)
        start_pings(t, *dropped);
    // Until the drag returns, the pings on the schedule go out and their answers are seen.
    for (XEvent event; !returned();)
        if (next_event(t, steady::now() + sample_every, event))
            handle(t, event, -1);
    source.join();
    XCloseDisplay(dragging);
    if (!dropped || *drag.status != drop_finished) // the drag said why on stderr
        fail(*drag.status == drop_refused ? "the window did not take the drop" : "the drop failed");
    const steady::duration took = settle(t, *dropped) - *dropped;
    print_step(took, pings, pings ? finish_pings(t) : steady::duration{});
    return 0;
}

int idle_cpu(int argc, char** argv)
{
    if (argc != 4)
        fail("usage: idle-cpu PID SECONDS");
    x_server x;
    target t{x, 0, std::stoi(argv[2])};
    if (clock_getcpuclockid(t.pid, &t.cpu_clock) != 0)
        fail("no CPU clock for process " + std::to_string(t.pid));
    const steady::duration cpu = cpu_time(t);
    const steady::time_point from = steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[3])));
    const steady::duration used = cpu_time(t) - cpu;
    std::printf("%.2f\n", 100.0 * ms(used) / ms(steady::now() - from));
    return 0;
}

// Waits for an event of `type` on `window`, the time of which the caller bounds. A target
// watched on the same connection meanwhile has its events handled and its pings sent.
XEvent next_event_of(Display* display, Window window, int type, target* watched)
{
    const steady::time_point give_up = steady::now() + 60s;
    for (;;) {
        XEvent event;
        if (watched != nullptr ? !next_event(*watched, give_up, event)
                               : !wait_for_event(display, give_up - steady::now()))
            fail("the clipboard's owner stopped answering");
        if (watched == nullptr)
            XNextEvent(display, &event);
        if (event.type == type && event.xany.window == window)
            return event;
        if (watched != nullptr)
            handle(*watched, event, -1);
    }
}

// Reads and deletes the property; its type goes to `type`.
std::string take_property(Display* display, Window window, Atom property, Atom& type)
{
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType,
                           &type, &format, &items, &left, &data)
        != Success)
        fail("cannot read the clipboard's property");
    std::string bytes(reinterpret_cast<char*>(data), items * (format / 8));
    XFree(data);
    return bytes;
}

// Gets the CLIPBOARD as UTF8_STRING into `text`; returns the time from the request to the
// last byte. `watched`: a target on the same connection, or null. Nothing long happens between
// two events meanwhile, or the answers to the target's pings would be seen late: the text's
// room is taken at once (growing it copied 64 MB with fresh pages at 10^8 bytes, 0.1-0.2 s
// here), and the caller writes it out once the pings are done.
steady::duration fetch_clipboard(x_server& x, std::string& text, target* watched)
{
    Display* d = x.display;
    const Window window = XCreateSimpleWindow(d, x.root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom property = XInternAtom(d, "WINDOW_PROBE_CLIPBOARD", False);

    // A timestamp of our own: owners may refuse CurrentTime. A property change gives one.
    XChangeProperty(d, window, property, XA_STRING, 8, PropModeReplace, nullptr, 0);
    const Time now = next_event_of(d, window, PropertyNotify, watched).xproperty.time;
    XDeleteProperty(d, window, property);
    next_event_of(d, window, PropertyNotify, watched);

    XConvertSelection(d, clipboard, utf8, property, window, now);
    const steady::time_point asked = steady::now();
    XFlush(d);
    const XEvent notify = next_event_of(d, window, SelectionNotify, watched);
    if (notify.xselection.property == None)
        fail("the clipboard has no UTF8_STRING");
    Atom type = None;
    text = take_property(d, window, property, type);
    if (type == incr) { // in pieces: each new value is one, an empty one ends it
        // The first value is at least the text's length (32 bits, as Xlib gives them).
        std::uint32_t length = 0;
        std::memcpy(&length, text.data(), std::min(text.size(), sizeof length));
        text.clear();
        text.reserve(length);
        for (;;) {
            const XEvent event = next_event_of(d, window, PropertyNotify, watched);
            if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
                continue;
            const std::string piece = take_property(d, window, property, type);
            if (piece.empty())
                break;
            text += piece;
        }
    }
    const steady::time_point done = steady::now();
    XDestroyWindow(d, window);
    return done - asked;
}

void write_file(const char* file, const std::string& text)
{
    if (!(std::ofstream(file, std::ios::binary) << text))
        fail(std::string("cannot write ") + file);
}

int fetch(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: fetch FILE");
    x_server x = connect_server();
    std::string text;
    print_ms(fetch_clipboard(x, text, nullptr));
    write_file(argv[2], text);
    XCloseDisplay(x.display);
    return 0;
}

// Copy as the user has it done: select all and copy, then another client fetches the whole
// text; the pings run from the keys until the program is idle after the fetch.
int copy(int argc, char** argv)
{
    if (argc != 5)
        fail("usage: copy WINDOW PID FILE");
    x_server x = connect_server();
    target t{x, std::stoul(argv[2], nullptr, 0), std::stoi(argv[3])};
    watch(t);
    const key_presses presses = read_combos(x.display, {"ctrl+a", "ctrl+c"});
    hold_modifiers(t, presses, true);
    print_ms(press_keys(t, presses, true));
    std::fflush(stdout); // the keys' time stands when the fetch fails
    hold_modifiers(t, presses, false);
    std::string text;
    const steady::duration fetched = fetch_clipboard(x, text, &t);
    settle(t, steady::now());
    print_step(fetched, true, finish_pings(t));
    write_file(argv[4], text);
    return 0;
}

// The new window's _NET_WM_PID, or 0.
pid_t window_pid(Display* display, Window window)
{
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &left, &data)
            == Success
        && items == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return pid;
}

int launch(int argc, char** argv)
{
    if (argc < 4)
        fail("usage: launch LOG PROGRAM [ARG...]");
    x_server x = connect_server(); // watching the root before the program can map anything
    XSync(x.display, False);
    const steady::time_point started = steady::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(ConnectionNumber(x.display));
        execv(argv[3], argv + 3);
        _exit(127);
    }
    target t{x, 0, pid};
    while (t.window == 0) {
        if (!wait_for_event(x.display, 100ms)) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                fail(std::string(argv[3]) + " ended before it showed a window");
            continue;
        }
        XEvent event;
        XNextEvent(x.display, &event);
        if (event.type == MapNotify && event.xmap.event == x.root
            && window_pid(x.display, event.xmap.window) == pid)
            t.window = event.xmap.window;
    }
    watch(t);
    const steady::time_point shown = settle(t, started);
    std::printf("%lu %d %.3f\n", t.window, pid, ms(shown - started));
    std::fflush(stdout);
    XCloseDisplay(x.display);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int close_window(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: close WINDOW");
    x_server x = connect_server();
    const Window window = std::stoul(argv[2], nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XCloseDisplay(x.display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // --pings after click, keys or drop: taken out, the arguments read as without it.
    const bool pings = argc > 2 && std::strcmp(argv[2], "--pings") == 0;
    if (pings) {
        std::copy(argv + 3, argv + argc + 1, argv + 2); // argv[argc] is null
        --argc;
    }
    try {
        if (command == "launch" && !pings)
            return launch(argc, argv);
        if (command == "click")
            return click(argc, argv, pings);
        if (command == "keys")
            return keys(argc, argv, pings);
        if (command == "drop")
            return drop(argc, argv, pings);
        if (command == "copy" && !pings)
            return copy(argc, argv);
        if (command == "idle-cpu" && !pings)
            return idle_cpu(argc, argv);
        if (command == "fetch" && !pings)
            return fetch(argc, argv);
        if (command == "close" && !pings)
            return close_window(argc, argv);
    } catch (const std::exception& e) { // std::stoi and friends on a bad argument
        fail(command + ": " + e.what());
    }
    fail("usage: window_probe launch|click|keys|copy|drop|idle-cpu|fetch|close ...");
}
