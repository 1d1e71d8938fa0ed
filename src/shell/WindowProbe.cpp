/*
 * Answers window queries over a separate xcb connection that each FindWindowCaption call opens and
 * closes. It walks the top-level windows of every screen, looking one level inside a frame that
 * carries no WM_CLASS, and matches the class part of WM_CLASS. The caption comes from
 * _NET_WM_NAME, or from WM_NAME converted from Latin-1. AnotherCopyWindowFound builds its instance
 * test on those captions, and SetX11WindowClass writes WM_CLASS onto one of our own windows
 * through Qt's X connection.
 */
#include "shell/WindowProbe.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t CaptionLimit = 49;

// Captions are compared by characters; cut at a UTF-8 character boundary.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte starts a character unless it is a 10xxxxxx continuation byte. The text is cut at
        // the start of character count+1: count 2 on "aéb" (a, C3 A9, b) cuts at index 3, giving
        // "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

bool CaptionContains(TWindowProbe& probe, const std::string& windowClass, const std::string& needle)
{
    const auto caption = probe.FindWindowCaption(windowClass);
    return caption && FirstCharacters(*caption, CaptionLimit).find(needle) != std::string::npos;
}

struct TXcbFree {
    // xcb allocates its replies with malloc, so they are released with free.
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, TXcbFree>;

struct TXcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    // only_if_exists is 1, so an atom unknown to the server is not created; the result is
    // XCB_ATOM_NONE, for which ReadProperty returns nothing.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<std::string> ReadProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t w)
{
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

// WM_CLASS holds "instance\0class\0".
std::optional<std::string> WindowClassOf(xcb_connection_t* c, xcb_window_t w)
{
    auto value = ReadProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!value)
        return std::nullopt;
    const std::size_t end = value->find('\0');
    // A value without any zero byte yields an empty class, which still counts as a present
    // WM_CLASS in the frame test of FindWindowCaption.
    if (end == std::string::npos)
        return std::string();
    std::string cls = value->substr(end + 1);
    if (const std::size_t z = cls.find('\0'); z != std::string::npos)
        cls.resize(z);
    return cls;
}

std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    for (unsigned char ch : text) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else {
            // Latin-1 code points 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

} // namespace

std::optional<std::string> TX11WindowProbe::FindWindowCaption(const std::string& windowClass)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::nullopt;
    // The connection goes to the display named by DISPLAY; the deleter disconnects on every
    // return, including from a connection that has an error.
    std::unique_ptr<xcb_connection_t, TXcbDisconnect> c(xcb_connect(nullptr, nullptr));
    if (!c || xcb_connection_has_error(c.get()))
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    const xcb_atom_t netWmName = InternAtom(c.get(), "_NET_WM_NAME");
    const xcb_atom_t utf8 = InternAtom(c.get(), "UTF8_STRING");

    auto captionOf = [&](xcb_window_t w) {
        if (auto name = ReadProperty(c.get(), w, netWmName, utf8))
            return *name;
        if (auto name = ReadProperty(c.get(), w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
            return Latin1ToUtf8(*name);
        return std::string();
    };

    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (xcb_window_t top : Children(c.get(), screens.data->root)) {
            // A reparenting window manager puts our window one level down,
            // inside its frame.
            std::vector<xcb_window_t> candidates{top};
            // A top-level window without WM_CLASS is taken for a window manager frame, and only
            // its direct children are tried instead of it.
            if (!WindowClassOf(c.get(), top)) {
                const auto inner = Children(c.get(), top);
                candidates.assign(inner.begin(), inner.end());
            }
            for (xcb_window_t w : candidates) {
                // An absent WM_CLASS gives an empty optional, which never equals the class, so
                // such windows never match.
                if (WindowClassOf(c.get(), w) == windowClass)
                    return captionOf(w);
            }
        }
    }
    return std::nullopt;
}

bool AnotherCopyWindowFound(TWindowProbe& probe)
{
    // The tests run in order: first a TfrmTwain window whose caption holds Kavelo. Then one
    // sibling class is tested, TfrmMainKV.UnicodeClass when such a window exists and
    // TfrmTwain.UnicodeClass otherwise, with a caption holding Kavelo or MERIDIAN.
    if (CaptionContains(probe, "TfrmTwain", "Kavelo"))
        return true;
    std::string siblingClass = "TfrmMainKV.UnicodeClass";
    if (!probe.FindWindowCaption(siblingClass))
        siblingClass = "TfrmTwain.UnicodeClass";
    return CaptionContains(probe, siblingClass, "Kavelo") || CaptionContains(probe, siblingClass, "MERIDIAN");
}

void SetX11WindowClass(unsigned long window, const std::string& instanceName, const std::string& className)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    // Instance, then class, each followed by a zero byte, in the layout that WindowClassOf parses.
    std::string value = instanceName;
    value += '\0';
    value += className;
    value += '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()), value.data());
    // The flush sends the property to the server at once instead of waiting for Qt's next request.
    xcb_flush(c);
}
