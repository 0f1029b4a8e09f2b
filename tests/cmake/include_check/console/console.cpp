/*
 * Exercises the store header's include path from a separate directory.
 */
#include "service/store/store.h"

int ConsoleValue()
{
    return StoreValue();
}
