/*
 * Defines StoreValue, which always returns 1 for the include check.
 */
#include "service/store/store.h"

int StoreValue()
{
    return 1;
}
