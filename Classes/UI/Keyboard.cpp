/*
 * Runs one shared text-input controller that stands between the system keyboard and the
 * script-facing functions. show() loads either the field or the text view, makes it first
 * responder and asks for the system keyboard; the shell's notifications then bring back the
 * keyboard's frame, and positionInput places the toolbar and text above it. Done, cancel and
 * return all end in hide(), which keeps the input's text and the flags so they can still be polled
 * afterwards. The hide-input request and the keyboard area live in file globals outside the
 * controller. NativeKeyboard objects store only options, so all of them read the same shared
 * state.
 */
#include "Classes/UI/Keyboard.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Platform/Shell/SystemKeyboard.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
KeyboardDelegate* gKeyboard = nullptr;
// The request as last made, before the type and multiline rules narrow it into the controller's
// inputHidden. It outlives Release, so a later controller's show() still picks it up.
bool gHideInputRequest = false;
ShellRect gKeyboardArea;

// Keyboard types whose input cannot be hidden: number pad, phone pad, name-and-phone pad.
bool KeyboardTypeAllowsHiddenInput(int type)
{
    // Types from 8 up are refused too: 7 passes, 5 and 8 do not.
    return type < 8 && type != 4 && type != 5 && type != 6;
}

// The observer is the pointer the constructor registered, so this cast and the two below must name
// that same type.
void OnDidShow(void* observer, const char*, void*, const void* info)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardDidShow(static_cast<const ShellKeyboardFrame*>(info));
}

void OnWillHide(void* observer, const char*, void*, const void*)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardWillHide();
}

void OnDidChangeFrame(void* observer, const char*, void*, const void* info)
{
    static_cast<KeyboardDelegate*>(observer)->keyboardDidChangeFrame(static_cast<const ShellKeyboardFrame*>(info));
}

ShellRect Rect(float x, float y, float width, float height)
{
    ShellRect rect;
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    return rect;
}

ShellRect MainViewBounds()
{
    ShellView* view = GetMainGLView();
    return view != nullptr ? view->GetBounds() : ScreenBounds(GetMainShellScreen());
}
} // namespace

// Both toolbars and the text view start hidden, as there is no place for them until a keyboard
// frame arrives. The toolbar and text view frames given here are replaced by positionInput; of the
// field's frame only the width is.
KeyboardDelegate::KeyboardDelegate()
{
    // Sizes in points.
    textView = new KeyboardTextInput(Rect(0, 480, 480, 30));
    textView->hidden = true;
    textField = new KeyboardTextInput(Rect(0, 0, 120, 30));
    viewToolbar = new KeyboardToolbar(Rect(0, 160, 320, 64));
    viewToolbar->hidden = true;
    fieldToolbar = new KeyboardToolbar(Rect(0, 160, 320, 64));
    fieldToolbar->hidden = true;
    // The text field lives inside its toolbar.
    fieldToolbar->AddSubview(textField);
    AddShellObserver(this, kShellKeyboardDidShowNotification, OnDidShow);
    AddShellObserver(this, kShellKeyboardWillHideNotification, OnWillHide);
    AddShellObserver(this, kShellKeyboardDidChangeFrameNotification, OnDidChangeFrame);
}

KeyboardDelegate::~KeyboardDelegate()
{
    // Observers go first, so a notification raised while the keyboard is being hidden cannot reach
    // a controller whose views are being deleted.
    RemoveShellObserver(this);
    HideSystemKeyboard();
    delete textField;
    delete textView;
    delete viewToolbar;
    delete fieldToolbar;
}

void KeyboardDelegate::Initialize()
{
    if (gKeyboard != nullptr)
    {
        LogMessage("[KeyboardDelegate Initialize] called after creating keyboard", 0, "Classes/UI/Keyboard", 87, kAssert, 0, 0);
        return;
    }
    gKeyboard = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (gKeyboard == nullptr)
        gKeyboard = new KeyboardDelegate();
    return gKeyboard;
}

KeyboardDelegate* KeyboardDelegate::InstanceIfCreated()
{
    return gKeyboard;
}

void KeyboardDelegate::Release()
{
    delete gKeyboard;
    gKeyboard = nullptr;
    gKeyboardArea = ShellRect();
}

void KeyboardDelegate::show(const KeyboardShowParam& param)
{
    // Must run before the fields below change: hide() relies on multiline and toolbar still
    // describing the old input to detach the right views. It also sets done, which is cleared
    // again further down.
    if (active)
        hide();
    // Kept apart from the input's own text because getText() answers with it after a cancel.
    initialText = param.text != nullptr ? param.text : "";
    multiline = param.multiline;
    KeyboardTextInput* input = multiline ? textView : textField;
    if (!multiline)
        input->placeholder = param.placeholder != nullptr ? param.placeholder : "";
    input->text = initialText;
    input->keyboardType = param.keyboardType;
    input->autocorrectionType = param.autocorrectionType;
    input->secure = param.secure;
    input->keyboardAppearance = param.keyboardAppearance;
    keyboardType = param.keyboardType;

    inputView = input;
    toolbar = multiline ? viewToolbar : fieldToolbar;
    if (ShellView* view = GetMainGLView())
    {
        // The text field comes along inside its toolbar, while the text view is a separate child
        // of the main view and needs adding itself.
        view->AddSubview(toolbar);
        if (multiline)
            view->AddSubview(textView);
    }

    // insertText and deleteBackward ignore typing unless this is set.
    input->firstResponder = true;
    done = false;
    canceled = false;
    active = true;
    // Needs multiline and keyboardType already set for the new input, since both decide whether
    // the request is honoured.
    setInputHidden(gHideInputRequest);
    textField->returnKeyDone = inputHidden;

    // The system keyboard answers the new first responder (its notifications place the input).
    ShellRect bounds = MainViewBounds();
    ShowSystemKeyboard(bounds.width, bounds.height);
}

void KeyboardDelegate::ResignInput()
{
    if (inputView != nullptr)
        inputView->firstResponder = false;
    HideSystemKeyboard();
}

void KeyboardDelegate::hide()
{
    // Called directly, so the views are hidden and active is false without waiting for the
    // system's notification. inputView stays set, which lets getText() answer after closing.
    keyboardWillHide();
    ResignInput();
    if (multiline)
        textView->RemoveFromSuperview();
    if (toolbar != nullptr)
        toolbar->RemoveFromSuperview();
    // Set on every close, so a canceled input reads both done and canceled.
    done = true;
}

std::string KeyboardDelegate::getText() const
{
    if (canceled)
        return initialText;
    return inputView != nullptr ? inputView->text : std::string();
}

void KeyboardDelegate::setText(const std::string& text)
{
    if (inputView != nullptr)
        inputView->text = text;
}

void KeyboardDelegate::setInputHidden(bool hidden)
{
    // Only works out the flag; updateInputHidden() carries it to the views. A multiline input
    // stays shown whatever was requested.
    inputHidden = hidden && !multiline && KeyboardTypeAllowsHiddenInput(keyboardType);
}

void KeyboardDelegate::updateInputHidden()
{
    textField->returnKeyDone = inputHidden;
    if (toolbar != nullptr)
        toolbar->hidden = inputHidden;
}

void KeyboardDelegate::positionInput(const ShellRect& r, float x, float y)
{
    const float kToolbarHeight = 48.0f;
    if (multiline)
    {
        // The stack is built upward from the keyboard's top edge. With y = 300 the toolbar spans
        // 252 to 300, and a text view 100 high spans 152 to 252; above 300 DPI it is 75 high and
        // starts at 177.
        toolbar->frame = Rect(0, y - kToolbarHeight, r.width, kToolbarHeight);
        ScreenManager* screen = GetScreenManagerPtr();
        float height = screen != nullptr && screen->GetDPI() > 300.0f ? 75.0f : 100.0f;
        textView->frame = Rect(0, y - kToolbarHeight - height, r.width, height);
        textView->hidden = false;
    }
    else
    {
        // The player shows no status bar.
        const float statusBarHeight = 0.0f;
        toolbar->frame = Rect(0, y - kToolbarHeight - statusBarHeight, r.width, kToolbarHeight);
        // A keyboard 320 wide leaves the field 166.
        textField->frame.width = r.width - 54.0f - 100.0f;
    }
    gKeyboardArea = Rect(x, y, r.width, r.height);
    updateInputHidden();
}

void KeyboardDelegate::keyboardDidShow(const ShellKeyboardFrame* frame)
{
    if (frame == nullptr || inputView == nullptr)
        return;
    // Turns the centre into a top-left corner: a 320 by 216 frame centred at (160, 372) starts at
    // (0, 264).
    positionInput(Rect(0, 0, frame->width, frame->height), frame->centerX - frame->width * 0.5f, frame->centerY - frame->height * 0.5f);
    active = true;
}

// Reached both from the notification and from hide(). It leaves done alone, so a keyboard the
// system puts away by itself reads inactive but not done.
void KeyboardDelegate::keyboardWillHide()
{
    gKeyboardArea = ShellRect();
    if (inputView == nullptr)
        return;
    if (toolbar != nullptr)
        toolbar->hidden = true;
    textView->hidden = true;
    active = false;
}

void KeyboardDelegate::keyboardDidChangeFrame(const ShellKeyboardFrame* frame)
{
    if (frame == nullptr)
        return;
    active = true;
    float x = frame->centerX - frame->width * 0.5f;
    float y = frame->centerY - frame->height * 0.5f;
    // A top edge at or below the view's bottom means the keyboard is off screen: in a view 480
    // high, y = 480 counts as hidden and y = 264 is laid out.
    if (y >= MainViewBounds().height)
    {
        active = false;
        if (toolbar != nullptr)
            toolbar->hidden = true;
        textView->hidden = true;
        return;
    }
    if (inputView != nullptr)
        positionInput(Rect(x, y, frame->width, frame->height), x, y);
}

void KeyboardDelegate::textInputDone()
{
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    // hide() does not touch this flag; the next show() clears it.
    canceled = true;
    hide();
}

bool KeyboardDelegate::textFieldShouldReturn()
{
    hide();
    return true;
}

void KeyboardDelegate::insertText(const std::string& text)
{
    if (active && inputView != nullptr && inputView->firstResponder)
        inputView->text += text;
}

void KeyboardDelegate::deleteBackward()
{
    // The empty check also keeps size() - 1 below from wrapping around.
    if (!active || inputView == nullptr || !inputView->firstResponder || inputView->text.empty())
        return;
    std::string& text = inputView->text;
    // Remove one UTF-8 character: continuation bytes, then its lead byte.
    size_t end = text.size() - 1;
    // For "a" followed by the bytes C3 A9, end moves from 2 to 1, where C3 is a lead byte, and
    // erasing from there leaves "a". The end > 0 test stops the walk at the first byte if no lead
    // byte is found.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
}

// Hides the views but leaves active set, which is how FinishReorientation knows there is something
// to restore.
void KeyboardDelegate::StartReorientation()
{
    if (!active)
        return;
    if (multiline)
        textView->hidden = true;
    if (toolbar != nullptr)
        toolbar->hidden = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (!active)
        return;
    if (multiline)
        textView->hidden = false;
    if (toolbar != nullptr)
        toolbar->hidden = inputHidden;
    // Resigning and taking first responder again lays the keyboard out for the new orientation.
    if (inputView != nullptr)
    {
        inputView->firstResponder = true;
        // Read afresh, since a rotation can change the view's width and height.
        ShellRect bounds = MainViewBounds();
        ShowSystemKeyboard(bounds.width, bounds.height);
    }
}

void KeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder)
{
    KeyboardShowParam param;
    param.text = text;
    param.placeholder = placeholder != nullptr ? placeholder : "";
    param.keyboardType = keyboardType;
    param.autocorrectionType = autocorrection ? 0 : 1;
    param.keyboardAppearance = alert ? 1 : 0;
    param.multiline = multiline;
    param.secure = secure;
    // Creates the controller on first use; the other plain functions below test gKeyboard instead,
    // so a query never creates one.
    KeyboardDelegate::Instance()->show(param);
}

void KeyboardHide()
{
    if (gKeyboard != nullptr)
        gKeyboard->hide();
}

void KeyboardSetText(const char* text)
{
    if (gKeyboard != nullptr)
        gKeyboard->setText(text != nullptr ? text : "");
}

std::string KeyboardGetText()
{
    return gKeyboard != nullptr ? gKeyboard->getText() : std::string();
}

bool KeyboardIsActive()
{
    return gKeyboard != nullptr && gKeyboard->isActive();
}

bool KeyboardIsDone()
{
    return gKeyboard != nullptr && gKeyboard->isDone();
}

bool KeyboardWasCanceled()
{
    return gKeyboard != nullptr && gKeyboard->wasCanceled();
}

void KeyboardSetInputHidden(bool hidden)
{
    gHideInputRequest = hidden;
    if (gKeyboard != nullptr)
    {
        gKeyboard->setInputHidden(hidden);
        gKeyboard->updateInputHidden();
    }
}

bool KeyboardIsInputHidden()
{
    // Answers what was asked for, not what is in force: it can be true while a multiline input
    // stays visible.
    return gHideInputRequest;
}

ShellRect KeyboardGetArea()
{
    return gKeyboardArea;
}

NativeKeyboard* TouchScreenKeyboard_InternalConstructorHelper(const char* text, const char* textPlaceholder, int keyboardType,
                                                              bool autocorrection, bool multiline, bool secure, bool alert)
{
    NativeKeyboard* keyboard = new NativeKeyboard();
    keyboard->keyboardType = keyboardType;
    keyboard->placeholder = textPlaceholder != nullptr ? textPlaceholder : "";
    keyboard->autocorrection = autocorrection;
    keyboard->multiline = multiline;
    keyboard->secure = secure;
    keyboard->alert = alert;
    // Constructing the object shows the keyboard at once, closing one already open. The starting
    // text is passed on but not stored in the object.
    KeyboardShow(keyboardType, autocorrection, multiline, secure, alert, text, keyboard->placeholder.c_str());
    return keyboard;
}

void TouchScreenKeyboard_Destroy(NativeKeyboard* keyboard)
{
    // Frees only the stored options; the shared keyboard is left as it is.
    delete keyboard;
}

std::string TouchScreenKeyboard_GetText(const NativeKeyboard* keyboard)
{
    // The object is only tested for null, so two live ones return the same text.
    return keyboard != nullptr ? KeyboardGetText() : std::string();
}

void TouchScreenKeyboard_SetText(NativeKeyboard* keyboard, const char* text)
{
    if (keyboard != nullptr)
        KeyboardSetText(text);
}

bool TouchScreenKeyboard_GetActive(const NativeKeyboard* keyboard)
{
    return keyboard != nullptr && KeyboardIsActive();
}

void TouchScreenKeyboard_SetActive(NativeKeyboard* keyboard, bool active)
{
    if (keyboard == nullptr)
        return;
    // Shows again from the stored options with an empty text, which also clears done and canceled.
    if (active)
        KeyboardShow(keyboard->keyboardType, keyboard->autocorrection, keyboard->multiline, keyboard->secure, keyboard->alert, "",
                     keyboard->placeholder.c_str());
    else
        KeyboardHide();
}

bool TouchScreenKeyboard_GetDone(const NativeKeyboard* keyboard)
{
    return keyboard != nullptr && KeyboardIsDone();
}

bool TouchScreenKeyboard_GetWasCanceled(const NativeKeyboard* keyboard)
{
    return keyboard != nullptr && KeyboardWasCanceled();
}

bool TouchScreenKeyboard_GetVisible()
{
    return KeyboardIsActive();
}

