#pragma once
// COM for a thread while the scope lives: CoInitializeEx on entry, CoUninitialize
// on exit when the entry succeeded. The one way business code pairs them.

#include "platform/com/activation.h"

namespace ospreon::com {

class ComScope
{
public:
    explicit ComScope(DWORD model = COINIT_APARTMENTTHREADED) : m_hr(CoInitializeEx(nullptr, model))
    {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    HRESULT result() const { return m_hr; }
    bool ok() const { return SUCCEEDED(m_hr); }

private:
    HRESULT m_hr;
};

} // namespace ospreon::com
