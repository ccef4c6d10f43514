// Stands in for the platform's window system: views and controls with the messages the
// panes send them and the state those leave, nibs that a bundle's code loads with an
// owner, modal windows, alerts and open panels, fonts, colours and the user defaults.
// Nothing is drawn on a screen; the user's acts come from QVUserEvents.h (the host's
// script, or a test).
#pragma once

#include "NSButton.h"
#include "NSCell.h"
#include "NSClassRegistry.h"
#include "NSGeometry.h"
#include "NSGraphics.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSNib.h"
#include "NSNibSettings.h"
#include "NSObjectProtocol.h"
#include "NSStringEncoding.h"
#include "NSTabView.h"
#include "NSTableView.h"
#include "NSTextField.h"
#include "NSUserDefaults.h"
#include "NSView.h"
#include "NSWindow.h"
#include "QVUserActions.h"
#include "QVUserEvents.h"
