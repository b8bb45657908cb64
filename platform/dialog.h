#pragma once
// Modal dialogs of the setup user interface.
//
// A dialog is a layout (what the window holds, addressed by control ids) and
// a procedure (what happens on its events). A renderer draws the layout and
// hands the procedure a DialogView to read and change the controls through;
// the same procedure runs under every renderer and under a test's fake view.
// This header is all a renderer module sees of the driver.
#include <cstddef>
#include <string>

namespace plexor::platform {

enum class DialogResult { Ok, Cancel, CannotShow };

// The dialog resources: the connection prompt and the data source configuration.
constexpr int kConnectionDialog = 101;
constexpr int kDataSourceDialog = 102;

enum class ControlKind {
    Edit,
    DigitsEdit,    // accepts digits only
    PasswordEdit,  // hides its text
    CheckBox,
    Button,
    DefaultButton,  // pressed by Enter
    Icon,
    Text,  // a static text
    Line,  // a horizontal etched line
    Choice,  // a drop-down list of the texts in ControlLayout::choices
};

// Positions and sizes in dialog units. An edit or check box has a label: a
// right-aligned text left of it.
struct ControlLayout {
    int id;  // 0 for the static texts and the line
    ControlKind kind;
    const char* text;  // the text of a button or static text, the label of an edit or check box
    int x, y, width, height;
    bool disabled;  // at creation
    const char* help = nullptr;     // what the field is, shown when the pointer rests on it
    const char* choices = nullptr;  // a Choice's texts, "|" between them
};

struct DialogLayout {
    int resourceId;
    const char* caption;
    int width, height;
    const ControlLayout* controls;
    size_t controlCount;
};

// Where the label of an edit or check box goes, in dialog units: right-aligned
// up to a small gap before the control, from the dialog's margin or from the
// end of a control left of it on the same row.
struct LabelPlace {
    int x, width;
};
inline LabelPlace labelPlace(const DialogLayout& layout, const ControlLayout& control) {
    constexpr int kMargin = 4, kGap = 4;
    int left = kMargin;
    for (size_t at = 0; at < layout.controlCount; ++at) {
        const ControlLayout& other = layout.controls[at];
        int otherEnd = other.x + other.width;
        bool sameRow = other.y < control.y + control.height && control.y < other.y + other.height;
        if (&other != &control && sameRow && otherEnd <= control.x && otherEnd + kGap > left)
            left = otherEnd + kGap;
    }
    return {left, control.x - kGap - left};
}

enum class ControlEvent {
    Clicked,    // a button or check box, or a choice made
    FocusLost,  // an edit the user leaves
    Changed,    // an edit the user typed into
};

// The open dialog's controls, by id.
struct DialogView {
    virtual ~DialogView() = default;
    // A Choice shows the text among its choices (added to them when it is none).
    virtual void setText(int id, const std::string& text) = 0;
    // What an empty edit shows, greyed, until the user types.
    virtual void setPlaceholder(int id, const std::string& text) = 0;
    virtual std::string text(int id) = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) = 0;
    virtual void enable(int id, bool enabled) = 0;
    virtual void focus(int id) = 0;
    // A message box over the dialog; returns when the user has read it.
    virtual void messageBox(const char* caption, const char* text) = 0;
    // The certificate chooser, opened at path (empty: the system's certificate
    // folder), PEM files shown: true with path set when the user chose a file.
    virtual bool chooseFile(std::string& path) = 0;
    // Ends the modal loop; the dialog's result.
    virtual void close(DialogResult result) = 0;
};

struct DialogProcedure {
    virtual ~DialogProcedure() = default;
    virtual void initialise(DialogView& view) = 0;
    virtual void command(DialogView& view, int id, ControlEvent event) = 0;
};

// Shows the dialog modally with no owner window. CannotShow, at once, when no
// renderer can be loaded or no display reached.
DialogResult runDialog(const DialogLayout& layout, DialogProcedure& procedure);

// What a renderer module exports: the same contract as runDialog.
using RendererEntry = DialogResult (*)(const DialogLayout& layout, DialogProcedure& procedure);
constexpr const char* kRendererEntryName = "plexorRunDialog";

// While a dialog is open, messageBox() shows its boxes over it on this thread.
DialogView* openDialogView();

// Stands in for the renderer (a test's fake view). Install with
// setRendererSeam(&seam), remove with setRendererSeam(nullptr).
struct RendererSeam {
    virtual ~RendererSeam() = default;
    virtual DialogResult run(const DialogLayout& layout, DialogProcedure& procedure) = 0;
};
void setRendererSeam(RendererSeam* seam);

// A dialog the layers below the setup layer open by resource id (the
// connection prompt, with the connection as context). The setup layer
// registers the openers when the library loads.
using DialogOpener = DialogResult (*)(void* context);
void registerDialog(int resourceId, DialogOpener open);
DialogResult showModalDialog(int resourceId, void* context);

// Stands in for a whole dialog and its user. Install with setDialogSeam(&seam),
// remove with setDialogSeam(nullptr).
struct DialogSeam {
    virtual ~DialogSeam() = default;
    virtual DialogResult show(int resourceId, void* context) = 0;
};
void setDialogSeam(DialogSeam* seam);

}  // namespace plexor::platform
