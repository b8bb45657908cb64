#pragma once
// A renderer that draws nothing: the test plays the user on a view that
// keeps each control's text, check and enabled state by id.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog.h"

class FakeView : public plexor::platform::DialogView {
  public:
    FakeView(const plexor::platform::DialogLayout& layout, plexor::platform::DialogProcedure& procedure)
        : layout(layout), procedure_(procedure) {
        for (size_t at = 0; at < layout.controlCount; ++at)
            enabled_[layout.controls[at].id] = !layout.controls[at].disabled;
    }

    void setText(int id, const std::string& text) override { texts_[id] = text; }
    void setPlaceholder(int id, const std::string& text) override { placeholders[id] = text; }
    std::string text(int id) override { return texts_[id]; }
    void setChecked(int id, bool checked) override { checked_[id] = checked; }
    bool isChecked(int id) override { return checked_[id]; }
    void enable(int id, bool enabled) override { enabled_[id] = enabled; }
    void focus(int id) override { focused = id; }
    void messageBox(const char*, const char* text) override { boxes.push_back(text); }
    bool chooseFile(std::string& path) override {
        chooserStart = path;
        if (chosenFile.empty()) return false;
        path = chosenFile;
        return true;
    }
    void close(plexor::platform::DialogResult how) override {
        closed = true;
        result = how;
    }

    // What a user does.
    void type(int id, const std::string& text) { texts_[id] = text; }
    // Typing into an edit as a renderer reports it.
    void edit(int id, const std::string& text) {
        texts_[id] = text;
        procedure_.command(*this, id, plexor::platform::ControlEvent::Changed);
    }
    void leave(int id) { procedure_.command(*this, id, plexor::platform::ControlEvent::FocusLost); }
    void press(int id) { procedure_.command(*this, id, plexor::platform::ControlEvent::Clicked); }
    void toggle(int id) {
        checked_[id] = !checked_[id];
        press(id);
    }
    bool isEnabled(int id) { return enabled_[id]; }

    const plexor::platform::DialogLayout& layout;
    std::vector<std::string> boxes;
    std::string chosenFile;    // empty: the chooser is cancelled
    std::string chooserStart;  // where the chooser last opened
    std::map<int, std::string> placeholders;
    int focused = 0;
    bool closed = false;
    plexor::platform::DialogResult result = plexor::platform::DialogResult::Cancel;

  private:
    plexor::platform::DialogProcedure& procedure_;
    std::map<int, std::string> texts_;
    std::map<int, bool> checked_;
    std::map<int, bool> enabled_;
};

// Installed while it lives: every dialog shown runs user() on a fresh view.
// A user who never closes the dialog leaves it as Cancel would.
class FakeRenderer : public plexor::platform::RendererSeam {
  public:
    using User = std::function<void(FakeView&)>;
    explicit FakeRenderer(User user) : user_(std::move(user)) { plexor::platform::setRendererSeam(this); }
    ~FakeRenderer() override { plexor::platform::setRendererSeam(nullptr); }

    plexor::platform::DialogResult run(const plexor::platform::DialogLayout& layout,
                                       plexor::platform::DialogProcedure& procedure) override {
        FakeView view(layout, procedure);
        procedure.initialise(view);
        user_(view);
        ++shown;
        lastBoxes = view.boxes;
        return view.closed ? view.result : plexor::platform::DialogResult::Cancel;
    }

    int shown = 0;
    std::vector<std::string> lastBoxes;

  private:
    User user_;
};
