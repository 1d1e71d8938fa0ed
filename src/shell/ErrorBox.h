#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <utility>

// The default error box: the message, caption "Kavelo", a stop icon. It shows
// an error that ended a command; the program goes on.
class TErrorBox {
public:
    static void Show(const QString& message);
    // Tests see the messages here instead of boxes.
    static std::function<void(const QString&)> Hook;
};

// Shows the error being handled in the error box; only inside a catch block.
void ShowCaughtError();

// Runs a command at a window's edge: an error it raises ends the command and
// shows in the error box, so nothing unwinds through a Qt signal or the event
// loop. False when the command failed.
bool RunGuarded(const std::function<void()>& command);

// A slot for connect() that runs f guarded, with as many of the signal's
// arguments as f takes.
template <class F>
auto Guarded(F f)
{
    return [f = std::move(f)](auto&&... args)
        requires std::invocable<const F&, decltype(args)...>
    { RunGuarded([&] { f(std::forward<decltype(args)>(args)...); }); };
}
