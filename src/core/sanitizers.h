// Which sanitizer the build runs under, told the same way by every compiler the interpreter is
// built with: g++ defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang before version 16
// answers only __has_feature. A build that went by the first alone would, under clang, keep
// blocks and map large storage where the sanitizer must see every request (the fuzz target).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PELMAR_ADDRESSSANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELMAR_ADDRESSSANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define PELMAR_THREADSANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELMAR_THREADSANITIZER 1
#endif
#endif
