#pragma once

#include "common/Exception.h"

// A picture file that the reader refuses or cannot make sense of.
class EGraphicFormat : public Exception {
public:
    using Exception::Exception;
};
