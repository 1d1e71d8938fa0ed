#pragma once

#include <memory>
#include <typeinfo>

// Base of every object of the capture graph. An object's interfaces are its
// C++ base classes; Query asks for one, as QueryInterface did. An object may
// decline an interface it implements, as a driver without that feature does.
class IUnknown {
public:
    virtual ~IUnknown() = default;
    virtual bool Offers(const std::type_info&) const { return true; }
};

template <typename I, typename T>
std::shared_ptr<I> Query(const std::shared_ptr<T>& object)
{
    std::shared_ptr<I> answer = std::dynamic_pointer_cast<I>(object);
    if (answer && !answer->Offers(typeid(I)))
        return nullptr;
    return answer;
}
