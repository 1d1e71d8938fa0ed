#pragma once

#include "TempDir.h"
#include "config/uOptionsObject.h"

#include <QApplication>

#include <memory>

// One QApplication for the whole test program (gtest_main owns main()).
inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_print";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// As a first member: the application exists before the other members.
struct TApplicationGuard {
    TApplicationGuard() { EnsureApplication(); }
};

// Options made in a temporary home that never write config.xml.
class TTestOptions {
public:
    TTestOptions() : home_(dir_.Folder()), options_(std::make_unique<TOptions>()) { options_->NoSave = true; }
    TOptions& operator*() { return *options_; }
    TOptions* operator->() { return options_.get(); }
    TOptions* get() { return options_.get(); }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    ScopedHome home_;
    std::unique_ptr<TOptions> options_;
};
