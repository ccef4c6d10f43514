/*
 * Defines the shared bundle pointer, null until initWithBundle sets it.
 */
#include "PDEPluginBundle.h"

NSBundle* pluginBundle = nullptr;
