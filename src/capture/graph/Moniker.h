#pragma once

#include "capture/graph/Interfaces.h"

#include <functional>
#include <map>

// A device's entry in an enumeration: its properties ("FriendlyName", and
// "DevicePath" for real devices) and how to make its filter.
class TDeviceMoniker final : public IMoniker {
public:
    using TBind = std::function<HRESULT(std::shared_ptr<IBaseFilter>&)>;
    TDeviceMoniker(std::map<std::string, std::string> properties, TBind bind);

    HRESULT BindToObject(std::shared_ptr<IBaseFilter>& filter) override;
    HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) override;

private:
    std::shared_ptr<IPropertyBag> bag_;
    TBind bind_;
};
