// The pane's own bundle: the first bundle the print dialog handed to the plug-in
// (initWithBundle:), kept for the life of the process.  Localised texts come from its
// default strings table; none until the plug-in has been given its bundle.
#pragma once

class NSBundle;

extern NSBundle* pluginBundle;
