// The text field edited through the input dispatcher's key notification (the path real keys
// and the on-screen keyboard take), and the on-screen keyboard's key injection, layout and
// slide.
#include <cmath>

#include "Core/Entity/Effectors/AnimationEffector.h"
#include "GUI/BuiltInKeyboard.h"
#include "GUI/ButtonEntity.h"
#include "GUI/TextFieldEntity.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "GuiTestSupport.h"
#include "Main/IPlatform.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/TextEncoding.h"

namespace QORGuiTest {

namespace {

// A platform with a clipboard of its own and nothing else.
class ClipboardPlatform : public IPlatform {
public:
    // The tests feed the dispatcher and the window layers themselves, so no window or main loop
    // has to stand behind these overrides.
    IWindow* createWindow(int32_t, int32_t) override { return nullptr; }
    int runMainLoop() override { return 0; }
    std::string getClipboardText() override { return clipboard; }
    bool setClipboardText(const std::string& text) override {
        clipboard = text;
        return true;
    }
    // Public, so that a test can set the text before a paste and read it after a copy.
    std::string clipboard;
};

// The decoded units are thrown away; the decoder's return value alone is the verdict.
bool validUTF8(const std::string& text) {
    std::u16string units;
    return DecodeUTF8ToUTF16(text, units);
}

}  // namespace

// Holds one window on the active layer with one text field in it. Keys enter through the
// dispatcher and reach the field when it has the focus; what the field reports back lands in the
// journal, whose rows the tests compare as one joined string.
class TextInputTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        platform.reset(new ClipboardPlatform());
        // The on-screen keyboard's images, font and sound are the game's.
        INSTANCE(ResourceManager)->setRootDirectoryPath(std::string(QOR_GAME_DATA_DIR) + "/");
        layer = windows->createLayer();
        window = windowIn(layer, "window");
        field = new TextFieldEntity();
        field->attachTo(window);
        window->registerControl(field);
        windows->setActiveLayer(layer, nullptr);
        // The window on top of the active layer, its field not focused yet.
        window->switchControlFocus(nullptr, nullptr);
        // Both callbacks write to the journal in the order the field calls them, so a test sees
        // the order too: typing "é" after "Ann" and pressing Enter gives "value:Anné
        // finished:1:Anné". The digit is the field's own flag for a changed value.
        field->onValueChange.add([this](const std::string& v) { journal.add("value:" + v); });
        field->onEditingFinished.add(
            [this](bool changed, const std::string& v) { journal.add(std::string("finished:") + (changed ? "1:" : "0:") + v); });
    }
    void TearDown() override {
        // The keyboard tests create this singleton through INSTANCE, the others leave it alone,
        // hence the check. Destroying it keeps a pressed shift or a raised panel from reaching the
        // next test.
        if (Singleton<BuiltInKeyboard>::exists()) Singleton<BuiltInKeyboard>::destroyInstance();
        platform.reset();
        GuiTest::TearDown();
    }
    void focus() { window->switchControlFocus(field, nullptr); }
    // One key press and release with the character it typed.
    void stroke(QORKey k, int character) {
        // The release carries the same character as the press, as the on-screen keyboard's keys
        // do; a character of 0 means that the key types nothing.
        dispatcher->processKey(k, true, character);
        dispatcher->processKey(k, false, character);
    }
    // Each character of a UTF-8 text as the desktop's text input delivers it.
    void type(const std::string& text) {
        // Letter keys have the code of the capital: "x" goes out as key 88 with character 120. A
        // character without a key here, such as "é", goes out as KeyNone with its code point, so
        // the field has to take it by the character alone.
        for (uint32_t c : DecodeUTF8CodePoints(text)) {
            QORKey k = KeyNone;
            // The bound of 128 comes first because isalpha is undefined for values outside
            // unsigned char, which "€" (0x20AC) would be.
            if (c < 128 && std::isalpha(int(c))) k = QORKey(std::toupper(int(c)));
            else if (c >= '0' && c <= '9') k = QORKey(c);
            else if (c == ' ') k = KeySpace;
            stroke(k, int(c));
        }
    }
    void withCtrl(char letter) {
        dispatcher->processKey(KeyControl, true, 0);
        // The letter must be a capital from A to Z: its place in the alphabet is the control
        // character sent with it, 22 for V and 3 for C.
        stroke(QORKey(letter), letter - 'A' + 1);
        dispatcher->processKey(KeyControl, false, 0);
    }
    // Shift stays down across all the steps, so they extend one selection. With the caret at the
    // end of "abcd", two steps select "cd" and leave the caret at 2.
    void shiftLeft(int times) {
        dispatcher->processKey(KeyShift, true, 0);
        for (int i = 0; i < times; ++i) stroke(KeyLeft, 0);
        dispatcher->processKey(KeyShift, false, 0);
    }

    std::unique_ptr<ClipboardPlatform> platform;
    WindowLayerEntity* layer = nullptr;
    WindowEntity* window = nullptr;
    TextFieldEntity* field = nullptr;
};

TEST_F(TextInputTest, EditingTable) {
    struct Row {
        const char* name;
        std::string initial;
        int maxLength;
        std::function<void()> act;
        std::string text;
        // Counted in characters, not bytes: behind "éü€" the caret is at 3, though the text takes
        // 7 bytes.
        int caret;
    };
    const std::string full(32, 'a');
    // In the row of the dropped paste, 3 characters and 2 more would make 5 with a limit of 4, and
    // not even the "d" that would fit goes in. The last row's literal is split after \x7f because
    // the hex escape would otherwise swallow the "d" as another digit.
    const Row rows[] = {
        {"a letter at maxLength changes nothing", full, 32, [&] { type("b"); }, full, 32},
        {"a letter replaces a 2-character selection", "abcd", 32, [&] { shiftLeft(2); type("x"); }, "abx", 3},
        {"characters are counted, not bytes", "", 3, [&] { type("éü€ß"); }, "éü€", 3},
        {"Backspace removes one character", "aé€", 32, [&] { stroke(KeyBack, 8); }, "aé", 2},
        {"Delete removes one character", "é€x", 32, [&] { stroke(KeyHome, 0); stroke(KeyDelete, 0); }, "€x", 0},
        {"Left then typing inserts", "ac", 32, [&] { stroke(KeyLeft, 0); type("b"); }, "abc", 2},
        {"Ctrl+Left does nothing and inserts nothing", "ab", 32,
         [&] { dispatcher->processKey(KeyControl, true, 0); stroke(KeyLeft, 0); dispatcher->processKey(KeyControl, false, 0); },
         "ab", 2},
        {"a paste inserts at the caret", "ad", 32, [&] { platform->clipboard = "bc"; stroke(KeyLeft, 0); withCtrl('V'); }, "abcd", 3},
        {"a paste beyond maxLength is dropped whole", "abc", 4, [&] { platform->clipboard = "de"; withCtrl('V'); }, "abc", 3},
        {"a paste loses control characters and line breaks", "", 32,
         [&] { platform->clipboard = "a\tb\r\nc\x7f" "d\u2028e"; withCtrl('V'); }, "abcde", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The limit goes in before the text, so that a row's initial text does not meet the limit
        // of the row before it.
        field->setMaxLength(row.maxLength);
        field->setText(row.initial);
        focus();
        stroke(KeyEnd, 0);  // the caret at the end, no selection
        row.act();
        EXPECT_EQ(field->getText(), row.text);
        EXPECT_EQ(field->getCursorPos(), row.caret);
        EXPECT_TRUE(validUTF8(field->getText()));
        // Taking the focus away ends this row's editing, so the next row sets its text on an
        // unfocused field and its focus() is a real change.
        window->switchControlFocus(nullptr, nullptr);
    }
    EXPECT_FALSE(asserted());
}

TEST_F(TextInputTest, FilterTable) {
    struct Row {
        const char* name;
        uint32_t character;
        bool typed;   // accepted when typed
    };
    // The accepted set is no plain range: "@", "_", ";" and "-" pass while "!" and "/" do not, and
    // the multiplication sign is refused although its code lies among the accented Latin letters.
    const Row rows[] = {
        {"exclamation", 33, false}, {"slash", 47, false},   {"at sign", '@', true},
        {"underscore", '_', true},  {"semicolon", ';', true}, {"space", ' ', true},
        {"hyphen", '-', true},      {"digit", '7', true},    {"e acute", 0xE9, true},
        {"sharp s", 0xDF, true},    {"Cyrillic zhe", 0x416, true}, {"multiplication sign", 0xD7, false},
        {"no-break space", 0xA0, false}, {"zero-width joiner", 0x200D, false}, {"tab", 9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->setText("");
        focus();
        // KeyNone leaves the field nothing but the character to judge by.
        stroke(KeyNone, int(row.character));
        EXPECT_EQ(field->getLength(), row.typed ? 1 : 0);
        window->switchControlFocus(nullptr, nullptr);
    }
    // The clipboard is not filtered by the typed set: "!" comes in.
    field->setText("");
    focus();
    platform->clipboard = "!";
    withCtrl('V');
    EXPECT_EQ(field->getText(), "!");
}

TEST_F(TextInputTest, TabFocusSelectsAllAndTypingReplacesIt) {
    field->setText("abc");
    stroke(KeyTab, 9);
    EXPECT_EQ(window->getFocusedControl(), field);
    // The caret is at 0 and the other end of the selection at 3, so all of "abc" is selected and
    // the "z" replaces it.
    EXPECT_EQ(field->getCursorPos(), 0);
    EXPECT_EQ(field->getSelectionStart(), 3);
    type("z");
    EXPECT_EQ(field->getText(), "z");
    EXPECT_EQ(field->getCursorPos(), 1);
}

TEST_F(TextInputTest, EnterReportsTheValueOnlyWhenItChanged) {
    field->setText("Ann");
    focus();
    journal.clear();
    stroke(KeyReturn, 13);
    EXPECT_EQ(journal.joined(), "finished:0:Ann");
    journal.clear();
    // Enter leaves the field focused, so these keys still reach it. End puts the caret behind
    // "Ann"; without it the "é" could land elsewhere.
    stroke(KeyEnd, 0);
    type("é");
    stroke(KeyReturn, 13);
    EXPECT_EQ(journal.joined(), "value:Anné finished:1:Anné");
    EXPECT_EQ(field->getValue(), "Anné");
    // Focus loss commits too, with nothing new to report.
    journal.clear();
    window->switchControlFocus(nullptr, nullptr);
    EXPECT_EQ(journal.joined(), "finished:0:Anné");
}

TEST_F(TextInputTest, PastedMultiByteTextThenBackspaceStaysValid) {
    focus();
    platform->clipboard = "é€";
    withCtrl('V');
    EXPECT_EQ(field->getLength(), 2);
    // Removes the three bytes of "€" at once. Of the two Backspaces further down, the first
    // removes "é" and the second meets an empty text, which it must leave empty.
    stroke(KeyBack, 8);
    EXPECT_EQ(field->getText(), "é");
    EXPECT_TRUE(validUTF8(field->getText()));
    stroke(KeyBack, 8);
    stroke(KeyBack, 8);
    EXPECT_EQ(field->getText(), "");
    // A script's invalid bytes never reach the committed value as such.
    field->setText(std::string("a\xC3") + "b\xFF");
    EXPECT_TRUE(validUTF8(field->getValue()));
    // C3 opens a two-byte sequence that "b" does not continue, and FF occurs nowhere in UTF-8.
    // Beside "a" and "b", each of these two bytes counts as one character, which makes 4.
    EXPECT_EQ(field->getLength(), 4);
}

TEST_F(TextInputTest, CopyPutsTheSelectionOnTheClipboardButNeverAMaskedText) {
    struct Row {
        const char* name;
        bool secret;
        std::string clipboard;
    };
    const Row rows[] = {{"plain: the selection is copied", false, "crét"}, {"masked: nothing is copied", true, "before"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A known text is put there first, so that the masked row can tell "nothing copied" from
        // "something else copied".
        platform->clipboard = "before";
        field->setText("secrét");
        field->setIsSecret(row.secret);
        focus();
        stroke(KeyEnd, 0);
        // Four steps back from the end of the six characters of "secrét" select "crét".
        shiftLeft(4);
        withCtrl('C');
        EXPECT_EQ(platform->clipboard, row.clipboard);
        // The plain view never holds a masked text.
        EXPECT_EQ(field->getTextView()->getText(), row.secret ? "" : "secrét");
        EXPECT_EQ(field->getText(), "secrét");
        // Nothing selected: nothing copied.
        stroke(KeyEnd, 0);
        platform->clipboard = "kept";
        withCtrl('C');
        EXPECT_EQ(platform->clipboard, "kept");
        field->setIsSecret(false);
        window->switchControlFocus(nullptr, nullptr);
    }
    // Covers both rows: the field's text must not show up in the log, whether it was masked or
    // plain.
    EXPECT_FALSE(logged("secrét"));
}

// The maximum length is held between 1 and 255 and the width at 0 or above, while a negative
// height is kept as given.
TEST_F(TextInputTest, SettersClampAsDocumented) {
    field->setMaxLength(0);
    EXPECT_EQ(field->getMaxLength(), 1);
    field->setMaxLength(1000);
    EXPECT_EQ(field->getMaxLength(), 255);
    field->setFieldWidth(-5);
    EXPECT_EQ(field->getFieldWidth(), 0.0f);
    field->setFieldHeight(-5);
    EXPECT_EQ(field->getFieldHeight(), -5.0f);
}

// ---- the on-screen keyboard ----

TEST_F(TextInputTest, KeyboardLayoutFor1024x768) {
    const BuiltInKeyboard::Layout l = BuiltInKeyboard::computeLayout(1024.0f, 768.0f);
    EXPECT_NEAR(l.gap, 7.68f, 1e-3);
    EXPECT_NEAR(l.top, 19.2f, 1e-3);
    EXPECT_NEAR(l.margin, 30.72f, 1e-3);
    EXPECT_NEAR(l.keyWidth, 77.0f, 0.05);
    EXPECT_NEAR(l.keyHeight, 61.44f, 1e-3);
    ASSERT_EQ(l.keys.size(), 41u);
    // Points into l.keys, which stays valid because the layout is a constant that lives until the
    // end of the test.
    const BuiltInKeyboard::KeyPlace* space = nullptr;
    for (const auto& k : l.keys)
        if (k.label == "space") space = &k;
    ASSERT_NE(space, nullptr);
    // The space bar is the middle third of the screen: 1024 / 3 = 341.33 is both its width and its
    // left edge. The tolerance of 0.05 covers the rounding to 341.3.
    EXPECT_NEAR(space->rect.getWidth(), 341.3f, 0.05);
    EXPECT_NEAR(space->rect.getLeftTop().x, 341.3f, 0.05);
    EXPECT_EQ(space->character, 32);
}

TEST_F(TextInputTest, KeyboardKeysArriveAsPressAndReleaseAndShiftTypesOneCapital) {
    BuiltInKeyboard* keyboard = INSTANCE(BuiltInKeyboard);
    // Writes each key as (key,count,character), with count 1 for the press and 0 for the release.
    // The cast to char suits ASCII characters, which is all this test sends.
    dispatcher->m_keySignal.add([this](QORKey k, int count, int character) {
        journal.add("(" + std::to_string(int(k)) + "," + std::to_string(count) + "," +
                    (character ? std::string(1, char(character)) : std::string("0")) + ")");
    });
    focus();
    // Notifies the button's onPress directly, without a pointer. The ASSERT leaves just this
    // lambda, not the test.
    auto pressKey = [&](const std::string& label) {
        ButtonEntity* button = keyboard->getKey(label);
        ASSERT_NE(button, nullptr) << label;
        button->onPress.notify(button, nullptr);
    };
    journal.clear();
    pressKey("q");
    EXPECT_EQ(journal.joined(), "(81,1,q) (81,0,q)");
    journal.clear();
    pressKey("shift");
    EXPECT_TRUE(keyboard->getKey("shift")->isPressed());
    EXPECT_EQ(keyboard->getKey("q")->getText(), "Q");
    pressKey("q");
    // Shift's own press and release go out at once, so the dispatcher does not hold it down; the
    // keyboard remembers it until the next letter, which it sends as "Q". The journal was not
    // cleared in between and holds both keys.
    EXPECT_EQ(journal.joined(), "(16,1,0) (16,0,0) (81,1,Q) (81,0,Q)");
    EXPECT_FALSE(keyboard->getKey("shift")->isPressed());
    EXPECT_EQ(keyboard->getKey("q")->getText(), "q");
    EXPECT_EQ(dispatcher->getKeyState(QORKey(81)), 0);
    EXPECT_EQ(field->getText(), "qQ");
    // Shift twice: back to lower case, released, no letter sent.
    journal.clear();
    pressKey("shift");
    pressKey("shift");
    EXPECT_FALSE(keyboard->getKey("shift")->isPressed());
    EXPECT_EQ(keyboard->getKey("a")->getText(), "a");
    // The field holds "qQ" here, since the two shifts typed nothing: the delete key takes the "Q"
    // and the space makes it "q ".
    pressKey("<del");
    pressKey("space");
    EXPECT_EQ(field->getText(), "q ");
    EXPECT_FALSE(asserted()) << m_capture->getContent();
}

TEST_F(TextInputTest, TwoTogglesWithinTheSlideGiveOneSlide) {
    BuiltInKeyboard* keyboard = INSTANCE(BuiltInKeyboard);
    SpriteEntity* panel = keyboard->getBackground();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(keyboard->isActive());
    keyboard->toggle();
    frame(0.2f);
    keyboard->toggle();  // ignored: the first slide is running
    EXPECT_EQ(panel->getEffectors().size(), 1u);
    EXPECT_FALSE(keyboard->isActive());
    // Ten frames of 0.1 s are the limit, so a slide that does not end fails the check below
    // instead of hanging the test. isActive() turns true when the slide has ended, not when it
    // starts.
    for (int i = 0; i < 10 && keyboard->isSliding(); ++i) frame(0.1f);
    EXPECT_FALSE(keyboard->isSliding());
    EXPECT_TRUE(keyboard->isActive());
    EXPECT_NEAR(panel->getY(), 384.0f, 0.5f);
    // Down again.
    keyboard->toggle();
    for (int i = 0; i < 10 && keyboard->isSliding(); ++i) frame(0.1f);
    EXPECT_FALSE(keyboard->isActive());
    EXPECT_NEAR(panel->getY(), 768.0f, 0.5f);
    size_t count = 0;
    // Counts the rows in the captured log, each search starting one past the last match. Three
    // toggles were made, but the ignored one adds no row, so the slide up and the slide down give
    // 2.
    for (size_t at = m_capture->getContent().find("changeRespondableState()"); at != std::string::npos;
         at = m_capture->getContent().find("changeRespondableState()", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

}  // namespace QORGuiTest
