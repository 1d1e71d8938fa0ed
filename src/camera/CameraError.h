#pragma once

#include "common/Exception.h"

// A failed call of the camera library, with the library's reason.
class ECameraError : public Exception {
public:
    using Exception::Exception;
};

// A failed property or record call; always "Error setting property".
class PropertyError : public ECameraError {
public:
    PropertyError() : ECameraError("Error setting property") {}
};

// The camera claims a picture larger than any the program takes; refused
// before anything is allocated for it.
class ECameraPictureTooLarge : public ECameraError {
public:
    using ECameraError::ECameraError;
};
