/*
 * Puts a device's property map and a bind function behind IMoniker: BindToStorage hands out the
 * one bag built at construction, and BindToObject runs the bind function to make the filter.
 */
#include "capture/graph/Moniker.h"

#include <new>

namespace {

class TPropertyBag final : public IPropertyBag {
public:
    explicit TPropertyBag(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    HRESULT Read(const std::string& name, std::string& value) override
    {
        const auto it = values_.find(name);
        if (it == values_.end())
            return E_INVALIDARG;
        value = it->second;
        return S_OK;
    }

private:
    std::map<std::string, std::string> values_;
};

} // namespace

TDeviceMoniker::TDeviceMoniker(std::map<std::string, std::string> properties, TBind bind)
    : bag_(std::make_shared<TPropertyBag>(std::move(properties))), bind_(std::move(bind))
{
}

HRESULT TDeviceMoniker::BindToObject(std::shared_ptr<IBaseFilter>& filter)
{
    // Cleared first, so a failed bind never leaves an earlier pointer with the caller.
    filter.reset();
    if (!bind_)
        return E_NOINTERFACE;
    try {
        return bind_(filter);
    } catch (const std::bad_alloc&) {
        filter.reset();
        return E_OUTOFMEMORY;
    }
}

HRESULT TDeviceMoniker::BindToStorage(std::shared_ptr<IPropertyBag>& bag)
{
    bag = bag_;
    return S_OK;
}
