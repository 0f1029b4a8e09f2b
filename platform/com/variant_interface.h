#pragma once
// An interface pointer held in a VARIANT (VT_DISPATCH or VT_UNKNOWN), queried for T.

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace ospreon::com {

template <class T> ComPtr<T> FromVariant(const VARIANT& value)
{
    IUnknown* object = value.vt == VT_DISPATCH  ? value.pdispVal
                       : value.vt == VT_UNKNOWN ? value.punkVal
                                                : nullptr;
    ComPtr<T> result;
    if (object)
        (void)object->QueryInterface(uuidof<T>(), result.putVoid());
    return result;
}

} // namespace ospreon::com
