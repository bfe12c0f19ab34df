#pragma once
// State that worker threads may still touch while the process exits: built on first
// use and never destroyed, so no static destructor pulls it from under a running thread.
template <typename T> T &immortal() {
    static T *const instance = new T();
    return *instance;
}
