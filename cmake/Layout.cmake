# Installed names, relative to the root that QUARVEL_ROOT (at run time) or DESTDIR
# (at install time) stands for.  Kept in one place so that code, install rules and
# tests agree.
set(QV_MODEL "ZPX540-1")
set(QV_VENDOR_DOMAIN "com.quarvel")
set(QV_PROFILE_DIR "Library/Printers/QUARVEL/Preferences/${QV_VENDOR_DOMAIN}.printers.${QV_MODEL}")
set(QV_HELPER_APP "Library/Application Support/QUARVEL/${QV_MODEL}/Helpers/${QV_MODEL}Helper.app")
set(QV_HELPER_EXE "${QV_HELPER_APP}/Contents/MacOS/${QV_MODEL}Helper")
set(QV_PLUGIN_DIR "Library/Printers/QUARVEL/${QV_MODEL}/PDEs")
set(QV_PROFILES_BROWSE_DIR "Library/Printers/QUARVEL/${QV_MODEL}/Profiles")
set(QV_ICON_DIR "Library/Printers/QUARVEL/${QV_MODEL}/Icons")
set(QV_AGENT_DIR "Library/Printers/QUARVEL/${QV_MODEL}/Agent")
# The platform's shared libraries, one folder for the whole driver: the host, the
# bundles, ProfileAgent and the helper find them through a run path relative to
# their own installed place.
set(QV_FRAMEWORKS_DIR "Library/Printers/QUARVEL/${QV_MODEL}/Frameworks")
set(QV_PREFERENCES_FILE "Library/Preferences/${QV_VENDOR_DOMAIN}.printers.${QV_MODEL}.plist")
set(QV_KEY_FILE "Library/Printers/QUARVEL/${QV_MODEL}/Security/${QV_VENDOR_DOMAIN}.printers.${QV_MODEL}.keys.plist")
# The sources take these as compile definitions (QV_PROFILE_DIR, QV_HELPER_EXE, ...,
# each with "/" in front), never as texts of their own.
