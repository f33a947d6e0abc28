// Another program's requests for a selection, made as the ICCCM has them, into one window of its
// own: each text is written into its file as UTF-8, read by the type it came as (STRING as
// Latin-1, UTF8_STRING as it is). What the server is asked about the window is recorded (the
// RECORD extension), and each text must have been written and answered by a connection other
// than the one that owns the selection (in the calculator, the window's own), each value written
// into its property read once before the next, and a text over 1 MiB sent in INCR pieces of
// 1 MiB at most. Each SELECTION:TARGET is e.g. CLIPBOARD:UTF8_STRING or PRIMARY:TEXT.
//   selection_requests fetch SELECTION:TARGET FILE
//   selection_requests together SELECTION:TARGET FILE SELECTION:TARGET FILE
//       both asked at once, into two properties; the second's pieces taken once the first ends
//   selection_requests in_turn SELECTION:TARGET FILE SELECTION:TARGET FILE
//       the second asked once the first has ended, into the same property
//   selection_requests again SELECTION:TARGET FILE
//       a fetch given up after its first piece, then asked again into the same property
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

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "selection_requests: %s\n", why.c_str());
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

Display* display = nullptr;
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
    enum class kind { asked, wrote, answered } what;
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
            if (f->held)
                f->piece_waiting = true;
            else
                take_piece(*f);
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
    // What the owner wrote into the property after our request, up to the next one into it.
    std::vector<seen> writes;
    int asked = -1;
    for (const seen& r : requests) {
        if (r.property != f.property)
            continue;
        if (r.what == seen::kind::asked)
            ++asked;
        else if (asked == f.asking && r.client == f.owner_client)
            fail(f.name + ": written by the connection that owns the selection");
        else if (asked == f.asking && r.what == seen::kind::wrote)
            writes.push_back(r);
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
    std::fprintf(stderr, "usage: selection_requests fetch|again SELECTION:TARGET FILE\n"
                         "       selection_requests together|in_turn SELECTION:TARGET FILE "
                         "SELECTION:TARGET FILE\n");
    std::exit(2);
}

bool done(const fetch& f)
{
    return f.now == fetch::state::done;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        usage();
    const std::string mode = argv[1];
    const bool two = mode == "together" || mode == "in_turn";
    if (!(two || mode == "fetch" || mode == "again") || argc != (two ? 6 : 4))
        usage();

    display = XOpenDisplay(nullptr);
    recording = XOpenDisplay(nullptr);
    xcb_connection_t* plain = xcb_connect(nullptr, nullptr);
    if (!display || !recording || xcb_connection_has_error(plain))
        fail("cannot open the display");
    client_mask = xcb_get_setup(plain)->resource_id_mask;
    xcb_disconnect(plain);
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(display, &major, &minor))
        fail("the server has no RECORD extension");
    incr_atom = XInternAtom(display, "INCR", False);
    utf8_string = XInternAtom(display, "UTF8_STRING", False);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWEventMask, &attributes);

    // Every client's property writes and sent events, from before the first request on.
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_ChangeProperty;
    range->core_requests.last = X_SendEvent;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
    XSync(display, False);
    if (!context || !XRecordEnableContextAsync(recording, context, recorded, nullptr))
        fail("cannot record the server's requests");
    std::vector<fetch*> none;
    wait_for([] { return record_started; }, none, "starting to record");

    fetch first = make_fetch(argv[2], argv[3], "FETCHED");
    fetch second;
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

    XRecordDisableContext(display, context);
    XSync(display, False);
    wait_for([] { return record_ended; }, none, "the end of the recording");
    XRecordFreeContext(display, context);
    XFree(range);
    check_and_write(first);
    if (two)
        check_and_write(second);
    XCloseDisplay(recording);
    XCloseDisplay(display);
    return 0;
}
