// LeakSanitizer suppressions for leaks that lie wholly inside system
// libraries (fontconfig, glib, dbus keep caches for the life of the process).
// Include in exactly one source file of each executable: the sanitizer
// runtime finds the hook by name at start.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libdbus-1.so\n";
}
#endif
