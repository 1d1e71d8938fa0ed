#pragma once

#include "camera/TarnApi.h"
#include "common/Exception.h"

#include <string>

// What a failed call of the camera library means for the connection.
enum class TCameraErrorKind {
    Failed = TARN_FAILED,           // the camera is gone or its port failed: the connection is over
    Unsupported = TARN_UNSUPPORTED, // the camera lacks this setting or value; nothing changed
    Refused = TARN_REFUSED,         // the camera is there but did not do it; the connection stays
    Cancelled = TARN_CANCELLED,     // the operator gave the wait up; the connection is over
};

// A failed call of the camera library, with the library's reason. Raised as
// such it means Failed; the classes below carry the other kinds.
class ECameraError : public Exception {
public:
    explicit ECameraError(const std::string& reason) : ECameraError(reason, TCameraErrorKind::Failed, reason) {}

    TCameraErrorKind Kind() const { return kind_; }
    // The library's reason (for PropertyError not the same as the message).
    const std::string& Reason() const { return reason_; }
    // The connection cannot go on after this failure.
    bool EndsConnection() const { return kind_ == TCameraErrorKind::Failed || kind_ == TCameraErrorKind::Cancelled; }

protected:
    ECameraError(const std::string& message, TCameraErrorKind kind, const std::string& reason)
        : Exception(message), kind_(kind), reason_(reason)
    {
    }

private:
    TCameraErrorKind kind_;
    std::string reason_;
};

class ECameraUnsupported : public ECameraError {
public:
    explicit ECameraUnsupported(const std::string& reason)
        : ECameraError(reason, TCameraErrorKind::Unsupported, reason)
    {
    }
};

class ECameraRefused : public ECameraError {
public:
    explicit ECameraRefused(const std::string& reason) : ECameraError(reason, TCameraErrorKind::Refused, reason) {}
};

class ECameraCancelled : public ECameraError {
public:
    explicit ECameraCancelled(const std::string& reason) : ECameraError(reason, TCameraErrorKind::Cancelled, reason) {}
};

// A failed property or record call: always "Error setting property", with
// the kind and the reason of the library's failure.
class PropertyError : public ECameraError {
public:
    PropertyError() : PropertyError(TCameraErrorKind::Failed, {}) {}
    PropertyError(TCameraErrorKind kind, const std::string& reason)
        : ECameraError("Error setting property", kind, reason)
    {
    }
};

// The camera claims a picture larger than any the program takes; refused
// before anything is allocated for it. The camera itself is fine.
class ECameraPictureTooLarge : public ECameraError {
public:
    explicit ECameraPictureTooLarge(const std::string& reason)
        : ECameraError(reason, TCameraErrorKind::Refused, reason)
    {
    }
};
