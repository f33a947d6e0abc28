// Another program's requests for a selection, made as the ICCCM has them, into one window of its
// own: each text is written into its file as UTF-8, read by the type it came as (STRING as
// Latin-1, UTF8_STRING as it is). What the server is asked about the window is recorded (the
// RECORD extension), and each text must have been written and answered by a connection other
// than the one that owns the selection (in the calculator, the window's own), each value written
// into its property after the answer read once before the next (of those before it, the last),
// and a text over 1 MiB sent in INCR pieces of 1 MiB at most. Each SELECTION:TARGET is e.g.
// CLIPBOARD:UTF8_STRING or PRIMARY:TEXT.
//   selection_requests fetch SELECTION:TARGET FILE
//   selection_requests together SELECTION:TARGET FILE SELECTION:TARGET FILE
//       both asked at once, into two properties; the second's pieces taken once the first ends
//   selection_requests in_turn SELECTION:TARGET FILE SELECTION:TARGET FILE
//       the second asked once the first has ended, into the same property
//   selection_requests again SELECTION:TARGET FILE
//       a fetch given up after its first piece, then asked again into the same property
//   selection_requests left SELECTION:TARGET FILE
//       a fetch whose program leaves as soon as the owner has taken its request (it watches the
//       window for its end); the next program, which the server gives the same window number,
//       fetches the same into another property, is answered and written nothing into the first
//       (as a program that takes any answer for its selection and target would read it), then
//       fetches into it
//   selection_requests give_up SELECTION:TARGET
//       asks, and leaves as soon as the owner has taken the request
//   selection_requests stall SELECTION:TARGET
//       asks, takes the first piece and leaves the next where it is, and waits, doing nothing
//       that the owner hears of, until the owner no longer watches the window: it gave up
// Exits 0 when every text came as it should, 1 naming what went wrong, 2 on a usage error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

using steady = std::chrono::steady_clock;

// The longest piece the calculator writes.
constexpr std::size_t piece_limit = 1024 * 1024;
// A bound for a failure only: nothing at all came for this long.
constexpr auto nothing_came = std::chrono::seconds(60);

// What this program saw, in order: the story a failure tells.
std::vector<std::string> story;
steady::time_point began = steady::now();

void note(const std::string& what)
{
    const std::chrono::duration<double, std::milli> at = steady::now() - began;
    char when[32];
    std::snprintf(when, sizeof when, "%9.3f ms ", at.count());
    story.push_back(when + what);
}

std::string recorded_story();

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "selection_requests: %s\nwhat it saw:\n", why.c_str());
    for (const std::string& line : story)
        std::fprintf(stderr, "  %s\n", line.c_str());
    std::fprintf(stderr, "what the server was asked about its window:\n%s",
                 recorded_story().c_str());
    std::exit(1);
}

struct fetch {
    std::string name; // SELECTION:TARGET
    std::string file;
    Atom selection = None;
    Atom target = None;
    Atom property = None;
    XID owner_client = 0; // the resource base of the connection that owns the selection
    int asking = 0;       // how many requests into its property came before its own
    enum class state { asked, incr, done } now = state::asked;
    std::size_t hold_after = 0; // pieces taken before it is held; none for 0
    bool held = false;          // its next piece is left where it is
    bool piece_waiting = false; // a piece came while it was held
    bool incr = false;
    Atom type = None;
    std::string bytes;
    std::vector<std::size_t> pieces;
};

Display* display = nullptr;   // the fetching program's: another one's in turn in "left"
Display* control = nullptr;   // the RECORD extension's context, and what is left of a window
Display* recording = nullptr; // the RECORD extension's data connection
Window window = None;
XID client_mask = 0;
Atom incr_atom = None;
Atom utf8_string = None;
bool record_started = false;
bool record_ended = false;
steady::time_point last_news;

// A request that went to the server about our window, as the RECORD extension passed it on.
struct seen {
    enum class kind { asked, wrote, answered, taken } what; // taken: read and deleted by us
    XID client; // the resource base of the connection that made it
    Atom property;
    Atom type = None;         // of a value written
    std::uint32_t length = 0; // of a value written, in its format's units
};
std::vector<seen> requests;      // in the order the server took them
std::vector<Atom> requests_made; // the property of each request of ours

std::string name_of(Atom atom)
{
    if (atom == None)
        return "None";
    char* name = XGetAtomName(display, atom);
    std::string copy = name ? name : "?";
    XFree(name);
    return copy;
}

std::string hex(XID id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(id));
    return text;
}

XID owner_seen = 0; // the client base of the selection's owner when last asked

// Each recorded request, a line each, its client named as ours, the owner's or by its number.
std::string recorded_story()
{
    std::string lines;
    for (const seen& r : requests) {
        const std::string who = r.client == (window & ~client_mask) ? "us"
                                : r.client == owner_seen            ? "the owner's connection"
                                                                    : "client " + hex(r.client);
        std::string line = "  " + who;
        if (r.what == seen::kind::asked)
            line += " asked into " + name_of(r.property);
        else if (r.what == seen::kind::answered)
            line += " answered into " + name_of(r.property);
        else if (r.what == seen::kind::taken)
            line += " took " + name_of(r.property);
        else
            line += " wrote " + name_of(r.property) + ": " + name_of(r.type) + ", "
                    + std::to_string(r.length);
        lines += line + "\n";
    }
    return lines;
}

// What the server is asked about our window: our requests for a selection, and the writes into
// its properties and the answers that the owners send.
void recorded(XPointer, XRecordInterceptData* data)
{
    if (data->category == XRecordStartOfData)
        record_started = true;
    else if (data->category == XRecordEndOfData)
        record_ended = true;
    else if (data->category == XRecordFromClient && data->data && !data->client_swapped) {
        const unsigned char* request = data->data;
        const std::size_t length = std::size_t(data->data_len) * 4;
        const auto word = [&](std::size_t at) {
            std::uint32_t value = 0;
            if (length >= at + 4)
                std::memcpy(&value, request + at, 4);
            return value;
        };
        const std::size_t at = (word(0) >> 16) == 0 ? 8 : 4; // a big request has its length there
        if (length >= 4 && word(at) == window) {
            const XID client = data->id_base;
            if (request[0] == X_ConvertSelection)
                requests.push_back({seen::kind::asked, client, word(at + 12)});
            else if (request[0] == X_ChangeProperty)
                requests.push_back(
                    {seen::kind::wrote, client, word(at + 4), word(at + 8), word(at + 16)});
            else if (request[0] == X_SendEvent && (word(at + 8) & 0x7f) == SelectionNotify)
                requests.push_back({seen::kind::answered, client, word(at + 28)});
            else if (request[0] == X_GetProperty && request[1] != 0) // deleting it
                requests.push_back({seen::kind::taken, client, word(at + 4)});
        }
    }
    XRecordFreeData(data);
}

// The property's value, deleted; its type, None where there is no such property.
Atom take(Atom property, std::string& value)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1L << 28, True, AnyPropertyType, &type,
                           &format, &count, &after, &data)
            != Success
        || after != 0)
        fail("the property " + name_of(property) + " could not be read whole");
    value.clear();
    if (format == 8)
        value.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return type;
}

void take_piece(fetch& f)
{
    std::string piece;
    const Atom type = take(f.property, piece);
    if (type == None)
        fail(f.name + ": a piece was announced that is not there, after "
             + std::to_string(f.bytes.size()) + " bytes");
    note(f.name + ": took a piece of " + std::to_string(piece.size()) + " bytes from "
         + name_of(f.property));
    if (piece.empty()) {
        f.now = fetch::state::done;
        return;
    }
    if (f.type != None && type != f.type)
        fail(f.name + ": a piece came as " + name_of(type) + " after pieces as " + name_of(f.type));
    f.type = type;
    f.bytes += piece;
    f.pieces.push_back(piece.size());
    if (f.pieces.size() == f.hold_after)
        f.held = true;
}

void handle(const XEvent& event, std::vector<fetch*>& fetches)
{
    if (event.type == SelectionNotify && event.xselection.requestor == window) {
        const XSelectionEvent& answer = event.xselection;
        for (fetch* f : fetches) {
            if (f->now != fetch::state::asked || f->selection != answer.selection
                || f->target != answer.target)
                continue;
            if (answer.property == None)
                fail(f->name + ": refused");
            if (answer.property != f->property)
                fail(f->name + ": answered into " + name_of(answer.property));
            std::string value;
            const Atom type = take(f->property, value);
            note(f->name + ": answered into " + name_of(answer.property) + ", " + name_of(type)
                 + " of " + std::to_string(value.size()) + " bytes");
            if (type == incr_atom) {
                f->now = fetch::state::incr; // deleting it asked for the first piece
                f->incr = true;
            } else {
                f->type = type;
                f->bytes = value;
                f->pieces = {value.size()};
                f->now = fetch::state::done;
            }
            last_news = steady::now();
            return;
        }
    } else if (event.type == PropertyNotify && event.xproperty.window == window
               && event.xproperty.state == PropertyNewValue) {
        for (fetch* f : fetches) {
            // Before its answer, a new value is the INCR's, or a piece of a fetch given up.
            if (f->now != fetch::state::incr || f->property != event.xproperty.atom)
                continue;
            if (f->held) {
                note(f->name + ": a piece waits in " + name_of(f->property));
                f->piece_waiting = true;
            } else {
                take_piece(*f);
            }
            last_news = steady::now();
            return;
        }
    }
}

// Handles events and what is recorded until done() holds.
template <class Done>
void wait_for(const Done& done, std::vector<fetch*>& fetches, const std::string& what)
{
    last_news = steady::now();
    for (;;) {
        while (!done() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event, fetches);
        }
        XRecordProcessReplies(recording);
        if (done())
            return;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(last_news + nothing_came - steady::now());
        if (left.count() <= 0)
            fail(what + ": nothing came for " + std::to_string(nothing_came.count()) + " s");
        pollfd sources[2] = {{ConnectionNumber(display), POLLIN, 0},
                             {ConnectionNumber(recording), POLLIN, 0}};
        poll(sources, 2, static_cast<int>(left.count()));
    }
}

void ask(fetch& f)
{
    f.asking = int(std::count_if(requests_made.begin(), requests_made.end(),
                                 [&](Atom property) { return property == f.property; }));
    requests_made.push_back(f.property);
    const Window owner = XGetSelectionOwner(display, f.selection);
    if (owner == None)
        fail(f.name + ": no program holds the selection");
    f.owner_client = owner & ~client_mask;
    owner_seen = f.owner_client;
    note("asked for " + f.name + " into " + name_of(f.property) + " of window " + hex(window)
         + ", the selection's owner " + hex(owner));
    XConvertSelection(display, f.selection, f.target, f.property, window, CurrentTime);
    XFlush(display);
}

fetch make_fetch(const std::string& asked, const std::string& file, const char* property)
{
    const std::size_t colon = asked.find(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "selection_requests: %s is not SELECTION:TARGET\n", asked.c_str());
        std::exit(2);
    }
    fetch f;
    f.name = asked;
    f.file = file;
    f.selection = XInternAtom(display, asked.substr(0, colon).c_str(), False);
    f.target = XInternAtom(display, asked.substr(colon + 1).c_str(), False);
    f.property = XInternAtom(display, property, False);
    return f;
}

// Latin-1 as UTF-8.
std::string from_latin1(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xc0 | (c >> 6));
            text += char(0x80 | (c & 0x3f));
        }
    }
    return text;
}

// Its text as it reads, into its file, once it came as it should.
void check_and_write(const fetch& f)
{
    const bool latin1 = f.type == XA_STRING;
    if (!latin1 && f.type != utf8_string)
        fail(f.name + ": came as " + name_of(f.type));
    if ((f.target == XA_STRING && !latin1) || (f.target == utf8_string && latin1))
        fail(f.name + ": came as " + name_of(f.type));
    // What the owner wrote into the property after our request, up to the next one into it:
    // of what came before its answer, only the last value is read; after it, each value must be
    // read before the next is written. The answer is its SendEvent, or else our first reading:
    // we read only once answered, and the recording has been seen to miss a SendEvent (of
    // thousands of answers that came, a few dozen were never passed on to us).
    std::vector<seen> writes;
    int asked = -1;
    bool answered = false;
    bool unread = false; // the last value written is still in the property
    for (const seen& r : requests) {
        if (r.property != f.property)
            continue;
        if (r.what == seen::kind::asked) {
            ++asked;
            answered = false;
            unread = false;
        } else if (asked != f.asking) {
            continue;
        } else if (r.client == f.owner_client) {
            fail(f.name + ": written by the connection that owns the selection");
        } else if (r.what == seen::kind::answered) {
            answered = true;
            unread = !writes.empty();
        } else if (r.what == seen::kind::taken) {
            answered = true;
            unread = false;
        } else {
            if (!answered)
                writes.clear();
            else if (unread)
                fail(f.name + ": a value written into " + name_of(f.property)
                     + " over one not yet read");
            writes.push_back(r);
            unread = true;
        }
    }
    // Each piece once, read before the next is written: a text is not made of two transfers.
    std::vector<std::uint32_t> written;
    std::vector<std::uint32_t> taken;
    for (const seen& w : writes)
        written.push_back(w.type == incr_atom ? std::uint32_t(-1) : w.length);
    if (f.incr)
        taken.push_back(std::uint32_t(-1));
    for (const std::size_t piece : f.pieces)
        taken.push_back(std::uint32_t(piece));
    if (f.incr)
        taken.push_back(0);
    if (written != taken)
        fail(f.name + ": " + std::to_string(written.size()) + " values written into "
             + name_of(f.property) + " for the " + std::to_string(taken.size())
             + " read, pieces written over before they were read");
    if (f.bytes.size() > piece_limit) {
        if (!f.incr)
            fail(f.name + ": " + std::to_string(f.bytes.size()) + " bytes in one piece, not INCR");
        for (const std::size_t piece : f.pieces)
            if (piece > piece_limit)
                fail(f.name + ": a piece of " + std::to_string(piece) + " bytes");
    }
    std::ofstream out(f.file, std::ios::binary);
    const std::string text = latin1 ? from_latin1(f.bytes) : f.bytes;
    out.write(text.data(), std::streamsize(text.size()));
    if (!out.flush())
        fail("cannot write " + f.file);
    std::fprintf(stderr, "%s: %zu bytes as %s in %zu piece(s)%s\n", f.name.c_str(), f.bytes.size(),
                 name_of(f.type).c_str(), f.pieces.size(), f.incr ? ", INCR" : "");
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: selection_requests fetch|again|left SELECTION:TARGET FILE\n"
                         "       selection_requests together|in_turn SELECTION:TARGET FILE "
                         "SELECTION:TARGET FILE\n"
                         "       selection_requests give_up|stall SELECTION:TARGET\n");
    std::exit(2);
}

bool done(const fetch& f)
{
    return f.now == fetch::state::done;
}

Window make_window()
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                         InputOnly, CopyFromParent, CWEventMask, &attributes);
}

// Whether the server still has the window: a program's windows go once it has closed.
bool still_there(Window gone)
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(control, DefaultRootWindow(control), &root, &parent, &children, &count))
        fail("cannot list the windows");
    const bool there = std::find(children, children + count, gone) != children + count;
    XFree(children);
    return there;
}

// Asks the server again and again until done() holds, a state no event tells of.
template <class Done>
void until(const Done& done, const std::string& failure)
{
    const steady::time_point began = steady::now();
    while (!done()) {
        if (steady::now() - began > nothing_came)
            fail(failure);
        poll(nullptr, 0, 10);
    }
}

// Whether the owner watches the window for its end, as it does from taking a request until it
// is done with it.
bool watched()
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        fail("cannot read the window's attributes");
    return (attributes.all_event_masks & StructureNotifyMask) != 0;
}

// Waits until the owner has taken the request.
void until_watched(const std::string& what)
{
    until(watched, what + ": the owner never watched the window for its end");
}

// The fetching program leaves, its window with it, and the next program opens: the server gives
// it the lowest client number free, the one just left, and with it the same window number. Its
// first request writes the property `came` into it.
void leave_and_come_back(Atom came)
{
    const Window left = window;
    XCloseDisplay(display);
    until([left] { return !still_there(left); },
          "the window of the program that left is still there");
    display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display again");
    window = make_window();
    if (window != left)
        fail("the next program was given another window number: nothing to check");
    XChangeProperty(display, window, came, XA_STRING, 8, PropModeReplace, nullptr, 0);
}

// Whether anything was written or answered into the property after `came` was written, before
// the next request into it.
bool served_after(Atom came, Atom property)
{
    bool after = false;
    for (const seen& r : requests) {
        if (r.property == came)
            after = true;
        else if (after && r.property == property)
            return r.what != seen::kind::asked;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        usage();
    const std::string mode = argv[1];
    const bool two = mode == "together" || mode == "in_turn";
    const bool give_up = mode == "give_up";
    const bool stall = mode == "stall";
    if (!(two || give_up || stall || mode == "fetch" || mode == "again" || mode == "left")
        || argc
               != (two                ? 6
                   : give_up || stall ? 3
                                      : 4))
        usage();

    // The fetching one first: of the connections, it has the lowest client number.
    display = XOpenDisplay(nullptr);
    control = XOpenDisplay(nullptr);
    recording = XOpenDisplay(nullptr);
    xcb_connection_t* plain = xcb_connect(nullptr, nullptr);
    if (!display || !control || !recording || xcb_connection_has_error(plain))
        fail("cannot open the display");
    client_mask = xcb_get_setup(plain)->resource_id_mask;
    xcb_disconnect(plain);
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor))
        fail("the server has no RECORD extension");
    incr_atom = XInternAtom(display, "INCR", False);
    utf8_string = XInternAtom(display, "UTF8_STRING", False);
    window = make_window();
    if (give_up) { // the window goes with the program
        fetch asked = make_fetch(argv[2], "", "FETCHED");
        ask(asked);
        until_watched(asked.name);
        return 0;
    }
    if (stall) { // the owner is given up on by no one else
        fetch asked = make_fetch(argv[2], "", "FETCHED");
        asked.hold_after = 1;
        std::vector<fetch*> fetches{&asked};
        ask(asked);
        wait_for([&] { return done(asked) || asked.piece_waiting; }, fetches, asked.name);
        if (done(asked))
            fail(asked.name + ": one piece only, not long enough to stall");
        until([] { return !watched(); },
              asked.name + ": the owner never gave up the stalled fetch");
        note(asked.name + ": given up");
        return 0;
    }

    // Every client's property writes and sent events, from before the first request on.
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_ChangeProperty;
    range->core_requests.last = X_SendEvent;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XSync(control, False);
    XSync(display, False);
    if (!context || !XRecordEnableContextAsync(recording, context, recorded, nullptr))
        fail("cannot record the server's requests");
    std::vector<fetch*> none;
    wait_for([] { return record_started; }, none, "starting to record");

    fetch first = make_fetch(argv[2], argv[3], "FETCHED");
    fetch second;
    Atom left_came = None; // in "left", the property the next program wrote first
    std::vector<fetch*> fetches{&first};
    if (mode == "fetch") {
        ask(first);
        wait_for([&] { return done(first); }, fetches, first.name);
    } else if (mode == "again") {
        first.hold_after = 1;
        ask(first);
        wait_for([&] { return done(first) || first.piece_waiting; }, fetches, first.name);
        if (done(first))
            fail(first.name + ": one piece only, not long enough to give up half-way");
        first = make_fetch(argv[2], argv[3], "FETCHED");
        ask(first);
        wait_for([&] { return done(first); }, fetches, first.name + " asked again");
    } else if (mode == "left") {
        const Atom came = XInternAtom(control, "CAME", False);
        ask(first);
        until_watched(first.name);
        leave_and_come_back(came);
        // Once the same text has come into another property, the request of the program that
        // left would have been served too.
        second = make_fetch(argv[2], argv[3], "FETCHED_TOO");
        fetches = {&second};
        ask(second);
        wait_for([&] { return done(second); }, fetches, second.name + " into another property");
        first = make_fetch(argv[2], argv[3], "FETCHED");
        fetches = {&first};
        ask(first);
        wait_for([&] { return done(first); }, fetches, first.name + " asked by the next program");
        left_came = came;
    } else if (mode == "together") {
        second = make_fetch(argv[4], argv[5], "FETCHED_TOO");
        fetches.push_back(&second);
        second.held = true;
        ask(first);
        ask(second);
        wait_for([&] { return done(first) && (done(second) || second.piece_waiting); }, fetches,
                 first.name + " beside " + second.name);
        second.held = false;
        if (second.piece_waiting)
            take_piece(second);
        wait_for([&] { return done(second); }, fetches,
                 second.name + " once " + first.name + " had ended");
    } else { // in_turn
        second = make_fetch(argv[4], argv[5], "FETCHED");
        ask(first);
        wait_for([&] { return done(first); }, fetches, first.name);
        fetches = {&second};
        ask(second);
        wait_for([&] { return done(second); }, fetches, second.name + " after " + first.name);
    }

    XRecordDisableContext(control, context);
    XSync(control, False);
    wait_for([] { return record_ended; }, none, "the end of the recording");
    XRecordFreeContext(control, context);
    XFree(range);
    if (left_came != None && served_after(left_came, first.property))
        fail(first.name
             + ": the request of the program that left was served into the window "
               "of the next");
    check_and_write(first);
    if (two)
        check_and_write(second);
    XCloseDisplay(recording);
    XCloseDisplay(control);
    XCloseDisplay(display);
    return 0;
}
