#pragma once
#include <chrono>

// Time limits for tests. A wait for something that must happen costs time only when
// the test fails, so its limit is generous; under a sanitizer on a loaded machine the
// same work runs many times slower, so every such limit is scaled here, in one place.
//
//   QTRY_VERIFY_WITH_TIMEOUT(done(), mustHappenWithin(5000));
//   QVERIFY(spy.wait(mustHappenWithin(10000)));
//
// An upper bound that is a promise of the product (quit within a second) is not a
// wait: check it only where sanitizedBuild() is false, or in a benchmark.

constexpr bool sanitizedBuild() {
#if defined(MOXU_SANITIZED)
    return true;
#else
    return false;
#endif
}

// The factor by which waits grow under a sanitizer.
constexpr int kSanitizerSlowdown = sanitizedBuild() ? 8 : 1;

constexpr int mustHappenWithin(int milliseconds) {
    return milliseconds * kSanitizerSlowdown;
}

// The default wait for a reply, a worker's end or a window state: the limit that a
// test uses unless it has a reason for another.
constexpr int kMustHappenMs = mustHappenWithin(30000);

// The same limit as a duration, for the limits handed to the code under test: room to
// connect, say, in a test of the read time-out.
constexpr std::chrono::milliseconds kMustHappen{kMustHappenMs};
