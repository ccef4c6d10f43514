// The entry point of the AccessPane bundle: its principal class and the classes its nib
// names.
#include "AccessPane.h"
#include "NSBundle.h"
#include "QVSecurityTextField.h"

QV_BUNDLE_EXPORT_CLASSES({"AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A",
                          QVBundleMake<AccessPanePlugIn_A6C13B9D_815F_4830_91F3_60096E9CC20A>},
                         {"AccessPane_A6C13B9D_815F_4830_91F3_60096E9CC20A", nullptr},
                         {"QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A",
                          QVBundleMake<QVTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A>},
                         {"QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A",
                          QVBundleMake<QVSecureTextField_A6C13B9D_815F_4830_91F3_60096E9CC20A>})
