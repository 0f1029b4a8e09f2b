/*
 * Declares StoreValue so that other directories can include and call it.
 */
#pragma once
int StoreValue();
