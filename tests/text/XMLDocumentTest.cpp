#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/XMLDocument.h"
#include "Utilities/Scramble.h"
#include "support/TestSupport.h"
#include "support/faults/ThreadFaults.h"

using namespace QOREngine;
using QORTest::TempFolder;
using Element = XMLDocument::XMLElement;

namespace {

XMLDocument::ElementPtr child(const XMLDocument::ElementPtr& parent, size_t index) {
    return parent->children().at(index);
}

}  // namespace

TEST(XMLDocument, PrintsTheGoldenLayout) {
    XMLDocument doc("Profiles");
    auto root = doc.GetRootElement();
    auto* player = new Element("Player");
    player->AddAttribute("name", "Ann Lee");
    player->AddAttribute("path", "a/b = c");
    root->AddElement(player);
    auto* note = new Element("Note");
    note->SetValue("hello world");
    player->AddElement(note);
    auto* empty = new Element("Empty");
    root->AddElement(empty);

    const std::string expected =
        "<Profiles>\n"
        "    <Player name=\"Ann Lee\" path=\"a/b = c\">\n"
        "        <Note>hello world</Note>\n"
        "    </Player>\n"
        "    <Empty/>\n"
        "</Profiles>";
    EXPECT_EQ(doc.GetText(true), expected);
    EXPECT_EQ(doc.GetText(false), expected);
    EXPECT_EQ(root->GetString(), expected);
    EXPECT_EQ(empty->GetString("  "), "  <Empty/>");
    EXPECT_EQ(player->GetAttribute("name")->GetString(), "name=\"Ann Lee\"");

    // A root with one child that has one attribute: three lines.
    XMLDocument small("Root");
    auto* item = new Element("Item");
    item->AddAttribute("a", "1");
    small.GetRootElement()->AddElement(item);
    EXPECT_EQ(small.GetText(), "<Root>\n    <Item a=\"1\"/>\n</Root>");
}

TEST(XMLDocument, EscapesMarkupOnlyWhenAsked) {
    XMLDocument doc("R");
    auto* e = new Element("E");
    e->AddAttribute("v", "a&b<c>\"d'");
    e->SetValue("x < y & \"z\"");
    doc.GetRootElement()->AddElement(e);
    EXPECT_EQ(doc.GetText(false), "<R>\n    <E v=\"a&b<c>\"d'\">x < y & \"z\"</E>\n</R>");
    EXPECT_EQ(doc.GetText(true), "<R>\n    <E v=\"a&amp;b&lt;c&gt;&quot;d'\">x &lt; y &amp; &quot;z&quot;</E>\n</R>");
    EXPECT_EQ(EscapeXMLText("&<>\"'"), "&amp;&lt;&gt;&quot;'");
}

TEST(XMLDocument, RoundTripsThroughSaveAndLoad) {
    TempFolder temp;
    const std::string path = temp.str() + "/new/folder/doc.xml";
    const char* values[] = {"plain", "a b  c", "a&b", "<tag>", "\"quoted\"", "x=y/z", "caf\xC3\xA9 \xE4\xB8\x80", " lead"};
    XMLDocument doc("Root");
    for (const char* v : values) {
        auto* e = new Element("Item");
        e->AddAttribute("value", v);
        e->SetValue(v);
        doc.GetRootElement()->AddElement(e);
    }
    ASSERT_TRUE(doc.Save(path));
    EXPECT_EQ(QORTest::readFile(path), doc.GetText(true));
    // No temporary file is left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.str() + "/new/folder")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);

    XMLDocument back("Other");
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.GetErrorId(), 0);
    EXPECT_EQ(back.GetRootElement()->GetName(), "Root");
    ASSERT_EQ(back.GetRootElement()->children().size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        auto e = child(back.GetRootElement(), i);
        EXPECT_EQ(e->GetValue(), values[i]);
        EXPECT_EQ(e->GetAttribute("value")->value, values[i]);
    }
    EXPECT_EQ(back.GetText(true), doc.GetText(true));
}

TEST(XMLDocument, SaveWithKeyScramblesAndLoadsBack) {
    TempFolder temp;
    const std::string path = temp.str() + "/keyed.xml";
    XMLDocument doc("Game");
    doc.GetRootElement()->AddAttribute("slot", "3");
    ASSERT_TRUE(doc.Save(path, "k3y"));
    std::string stored = QORTest::readFile(path);
    EXPECT_NE(stored, doc.GetText());
    ScrambleString(stored, "k3y");
    EXPECT_EQ(stored, doc.GetText());

    XMLDocument back("x");
    EXPECT_FALSE(back.LoadFromFile(path));  // without the key it is not XML
    ASSERT_TRUE(back.LoadFromFile(path, "k3y"));
    EXPECT_EQ(back.GetRootElement()->GetAttribute("slot")->value, "3");

    // A zero byte is written as a character reference, which survives the scrambling.
    XMLDocument binary("Game");
    binary.GetRootElement()->SetValue(std::string("a\0b", 3));
    ASSERT_TRUE(binary.Save(path, "k3y"));
    ASSERT_TRUE(back.LoadFromFile(path, "k3y"));
    EXPECT_EQ(back.GetRootElement()->GetValue(), std::string("a\0b", 3));
}

TEST(XMLDocument, SaveFailureIsReportedAndKeepsTheOldFile) {
    TempFolder temp;
    const std::string path = temp.str() + "/doc.xml";
    XMLDocument doc("A");
    ASSERT_TRUE(doc.Save(path));
    // A path below a regular file cannot be a folder.
    EXPECT_FALSE(doc.Save(path + "/inner.xml"));
    EXPECT_EQ(QORTest::readFile(path), "<A/>");
}

TEST(XMLDocument, LoadsLineEndsAndLeadingTextOnly) {
    XMLDocument crlf("x"), lf("x"), cr("x");
    ASSERT_TRUE(crlf.LoadFromText("<R>\r\n  <A v=\"1\">t</A>\r\n</R>\r\n"));
    ASSERT_TRUE(lf.LoadFromText("<R>\n  <A v=\"1\">t</A>\n</R>\n"));
    ASSERT_TRUE(cr.LoadFromText("<R>\r  <A v=\"1\">t</A>\r</R>\r"));
    EXPECT_EQ(crlf.GetText(), lf.GetText());
    EXPECT_EQ(cr.GetText(), lf.GetText());

    XMLDocument mixed("x");
    ASSERT_TRUE(mixed.LoadFromText("<?xml version=\"1.0\"?><R>lead<!-- c --><A/>tail<B/></R>"));
    EXPECT_EQ(mixed.GetRootElement()->GetValue(), "lead");
    ASSERT_EQ(mixed.GetRootElement()->children().size(), 2u);

    XMLDocument late("x");
    ASSERT_TRUE(late.LoadFromText("<R><A/>tail</R>"));
    EXPECT_EQ(late.GetRootElement()->GetValue(), "");
}

TEST(XMLDocument, LoadErrorsKeepTheTree) {
    struct Case {
        const char* text;
        int error;
    };
    const Case cases[] = {
        {"", 12},               // TIXML_ERROR_DOCUMENT_EMPTY
        {"   ", 12},
        {"<R><A></R>", 0},
        {"<R a=\"1></R>", 0},   // some parse error
        {"<R", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        XMLDocument doc("Kept");
        doc.GetRootElement()->AddAttribute("k", "v");
        EXPECT_FALSE(doc.LoadFromText(c.text));
        EXPECT_NE(doc.GetErrorId(), 0);
        if (c.error) EXPECT_EQ(doc.GetErrorId(), c.error);
        EXPECT_EQ(doc.GetText(), "<Kept k=\"v\"/>");
    }
    XMLDocument missing("Kept");
    EXPECT_FALSE(missing.LoadFromFile("/nonexistent/folder/doc.xml"));
    EXPECT_EQ(missing.GetErrorId(), 2);
    EXPECT_FALSE(missing.Load(Ptr<DataStream>(), ""));
    EXPECT_EQ(missing.GetErrorId(), 2);
}

// A UTF-8 lead byte among the last bytes of a document: the parser steps over the sequence it
// announces, past the end of the text. Found by the fuzz target (fuzz/fuzz_xml_document.cpp);
// the fixture is its input. The read beyond the text is outside the checked code (TinyXML), so
// these cases show the clean refusal; the fuzz target's run shows that nothing is read beyond.
TEST(XMLDocument, ALeadByteAtTheEndIsRefusedCleanly) {
    std::vector<std::string> texts = {
        QORTest::readFile(std::string(QOR_TEST_SOURCE_DIR) + "/text/fuzz-findings/xml-utf8-lead-byte-at-the-end.xml"),
    };
    for (const char* lead : {"\xC3", "\xE4", "\xEF", "\xF0", "\xF4"}) {
        texts.push_back(std::string("<R a=\"&w") + lead);
        texts.push_back(std::string("<R a=\"") + lead + "l");
        texts.push_back(std::string("<R>text") + lead);
        texts.push_back(std::string("<R><!-- ") + lead);
        texts.push_back(std::string("<R") + lead);
    }
    ASSERT_GT(texts[0].size(), 700u);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(text.size() > 12 ? text.size() - 12 : 0));
        XMLDocument doc("Kept");
        Ptr<DataStream> stream(new MemoryDataStream(std::vector<uint8_t>(text.begin(), text.end())));
        EXPECT_FALSE(doc.Load(stream, ""));
        EXPECT_NE(doc.GetErrorId(), 0);
        EXPECT_EQ(doc.GetText(), "<Kept/>");
    }
}

TEST(XMLDocument, LoadsFromAStreamAndReadsAttributes) {
    const std::string text = "<R><P name=\"a\" name=\"b\" n=\"&#x41;&amp;\"/></R>";
    XMLDocument doc("x");
    // TinyXML refuses duplicate attribute names; a single-name document reads fine.
    Ptr<DataStream> stream(new MemoryDataStream(std::vector<uint8_t>(text.begin(), text.end())));
    EXPECT_FALSE(doc.Load(stream, ""));
    const std::string good = "<R><P name=\"a\" n=\"&amp;&lt;\"/></R>";
    Ptr<DataStream> goodStream(new MemoryDataStream(std::vector<uint8_t>(good.begin(), good.end())));
    ASSERT_TRUE(doc.Load(goodStream, ""));
    auto p = child(doc.GetRootElement(), 0);
    EXPECT_TRUE(p->HasAttribute("n"));
    EXPECT_FALSE(p->HasAttribute("zz"));
    EXPECT_EQ(p->GetAttribute("n")->value, "&<");
    EXPECT_EQ(p->GetAttributeValue("zz", "fallback"), "fallback");
    EXPECT_EQ(p->GetAttribute("zz"), nullptr);

    Element e("E");
    e.AddAttribute("a", "first");
    e.AddAttribute("a", "second");
    EXPECT_EQ(e.GetAttribute("a")->value, "first");
    EXPECT_EQ(e.GetAttributes().size(), 2u);
}

namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::string nestedText(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

}  // namespace

TEST(XMLDocument, ControlBytesAreWrittenSoThatTheyReadBack) {
    TempFolder temp;
    XMLDocument loaded("x");
    ASSERT_TRUE(loaded.LoadFromText("<R v=\"a&#0;b&#13;c\">x&#0;y</R>"));
    EXPECT_EQ(loaded.GetRootElement()->GetAttributeValue("v"), std::string("a\0b\rc", 5));
    EXPECT_EQ(loaded.GetRootElement()->GetValue(), std::string("x\0y", 3));
    for (const char* key : {"", "k3y"}) {
        SCOPED_TRACE(key);
        const std::string path = temp.str() + "/control.xml";
        ASSERT_TRUE(loaded.Save(path, key));
        std::string stored = QORTest::readFile(path);
        if (*key) ScrambleString(stored, key);
        EXPECT_EQ(stored.find('\0'), std::string::npos);
        EXPECT_EQ(stored.find('\r'), std::string::npos);
        XMLDocument back("x");
        ASSERT_TRUE(back.LoadFromFile(path, key));
        EXPECT_EQ(back.GetRootElement()->GetAttributeValue("v"), std::string("a\0b\rc", 5));
        EXPECT_EQ(back.GetRootElement()->GetValue(), std::string("x\0y", 3));
        // The checksummed (unescaped) form is the same bytes before and after.
        EXPECT_EQ(back.GetText(false), loaded.GetText(false));
    }
}

TEST(XMLDocument, ElementTextIsCondensedWhileAttributeValuesKeepTheirBlanks) {
    XMLDocument doc("x");
    ASSERT_TRUE(doc.LoadFromText("<R>\n    <Name>\n        Ann   Lee\n    </Name>\n"
                                 "    <Typed v=\"  two  blanks\tand a tab \"/>\n</R>"));
    ASSERT_EQ(doc.GetRootElement()->children().size(), 2u);
    EXPECT_EQ(child(doc.GetRootElement(), 0)->GetValue(), "Ann Lee");
    EXPECT_EQ(child(doc.GetRootElement(), 1)->GetAttributeValue("v"), "  two  blanks\tand a tab ");

    // Values the engine wrote itself keep every blank, and the written form of ordinary values is
    // unchanged.
    XMLDocument written("R");
    // (A text of blanks only is a blank node to the reader: it reads back empty.)
    const char* values[] = {"  lead", "trail  ", "a  b", "tab\there", "line\nbreak", " x ", "a b"};
    for (const char* v : values) {
        auto* e = new Element("V");
        e->SetValue(v);
        written.GetRootElement()->AddElement(e);
    }
    XMLDocument back("x");
    ASSERT_TRUE(back.LoadFromText(written.GetText(true)));
    ASSERT_EQ(back.GetRootElement()->children().size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(child(back.GetRootElement(), i)->GetValue(), values[i]);
    EXPECT_EQ(back.GetText(false), written.GetText(false));
    XMLDocument plain("R");
    auto* volume = new Element("MusicVolume");
    volume->SetValue("0.5 of 1");
    plain.GetRootElement()->AddElement(volume);
    EXPECT_EQ(plain.GetText(true), "<R>\n    <MusicVolume>0.5 of 1</MusicVolume>\n</R>");
}

TEST(XMLDocument, HostileDocumentsAreRefusedBeforeTheParser) {
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        const char* logged;
    };
    std::string manyAttributes = "<R";
    for (int i = 0; i < 200000; ++i) manyAttributes += " a" + std::to_string(i) + "=\"1\"";
    manyAttributes += "/>";
    std::string someAttributes = "<R";
    for (int i = 0; i < 100; ++i) someAttributes += " a" + std::to_string(i) + "=\"1\"";
    someAttributes += "/>";
    const Case cases[] = {
        {"50,000 deep", nestedText(50000), false, "nested deeper than"},
        {"257 deep", nestedText(257), false, "nested deeper than"},
        {"256 deep", nestedText(256), true, ""},
        {"256 deep with comments, declarations and markup in values",
         "<?xml version=\"1.0\"?><!-- <a><a> --><R v=\"<a>\"><![CDATA[<a><a>]]>" + nestedText(255) + "</R>", true, ""},
        // Nesting that a scan of the markup alone would not see: the parser takes the quoted '>'
        // of a declaration's version as part of the value, steps over "<!" after a UTF-8 lead
        // byte, and reads a character reference up to its ';'. None of them opens a comment.
        {"5,000 deep behind a '>' in the declaration's version",
         "<?xml version=\"><!--\"?>" + nestedText(5000) + "-->", false, "nested deeper than 256 levels"},
        {"5,000 deep behind a UTF-8 lead byte",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R>\xE0<!--" + nestedText(5000) + "--></R>", false,
         "nested deeper than 256 levels"},
        {"5,000 deep behind a character reference", "<R>&#x<!--x;" + nestedText(5000) + "--></R>", false,
         "nested deeper than 256 levels"},
        // The same two steps inside an attribute value: the parser's value reads past its first
        // closing quote.
        {"5,000 deep behind a UTF-8 lead byte in an attribute value",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R a=\"\xE0\"><!--\">" + nestedText(5000) + "--></R>", false,
         "nested deeper than 256 levels"},
        {"5,000 deep behind a character reference in an attribute value",
         "<R a=\"&#x\"><!--x;\">" + nestedText(5000) + "--></R>", false, "nested deeper than 256 levels"},
        // The encoding the parser steps by: UTF-8 after a byte-order mark, a byte at a time in a
        // document that names another encoding.
        {"5,000 deep behind a UTF-8 lead byte after a byte-order mark",
         "\xEF\xBB\xBF<R>\xE0<!--" + nestedText(5000) + "--></R>", false, "nested deeper than 256 levels"},
        // The encoding the parser steps by is the one named by the document's first declaration
        // outside its elements (the name in any letter case, UTF-8 when it names none), and a
        // declaration's tag is one in any letter case. In a document that names no encoding, an
        // attribute value is read a byte at a time.
        {"5,000 deep behind a UTF-8 lead byte, the declaration naming no encoding",
         "<?xml version=\"1.0\"?><R>\xE0<!--" + nestedText(5000) + "--></R>", false, "nested deeper than 256 levels"},
        {"5,000 deep behind a UTF-8 lead byte, a second declaration naming another encoding",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>\xE0<!--" +
             nestedText(5000) + "--></R>",
         false, "nested deeper than 256 levels"},
        {"5,000 deep behind Latin-1 letters after a declaration inside an element",
         "<R><?xml version=\"1.0\" encoding=\"UTF-8\"?>" + repeated("\xE0<a>", 5000) + repeated("</a>", 5000) + "</R>",
         false, "nested deeper than 256 levels"},
        {"5,000 deep behind a '>' in an upper-case declaration's version",
         "<?XML version=\"><!--\"?>" + nestedText(5000) + "-->", false, "nested deeper than 256 levels"},
        {"5,000 deep behind a Latin-1 letter that ends an attribute value", "<R a=\"\xE0\">" + nestedText(5000) + "</R>",
         false, "nested deeper than 256 levels"},
        {"a comment after a Latin-1 letter hides what it holds",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>\xE0<!--" + nestedText(5000) + "--></R>", true, ""},
        {"a comment hides what it holds", "<R><!--" + nestedText(5000) + "--></R>", true, ""},
        {"200,000 attributes", manyAttributes, false, "attributes on one element"},
        {"100 attributes", someAttributes, true, ""},
        {"larger than the size limit", "<R>" + std::string(65 * 1024 * 1024, 'x') + "</R>", false, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogBuffer log;
        XMLDocument doc("Kept");
        EXPECT_EQ(doc.LoadFromText(c.text), c.loads);
        if (!c.loads) {
            EXPECT_NE(doc.GetErrorId(), 0);
            EXPECT_NE(doc.GetErrorId(), 2);  // not "missing": a players' file is then moved aside
            EXPECT_EQ(doc.GetRootElement()->GetName(), "Kept");
        }
        if (*c.logged) EXPECT_NE(log.getContent().find(c.logged), std::string::npos) << log.getContent().substr(0, 300);
    }
}

namespace {

// The deepest element of a TinyXML tree, found without recursion.
size_t tinyXMLDepth(const TiXmlNode& top) {
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, depth + (child->ToElement() ? 1 : 0));
    }
    return deepest;
}

}  // namespace

// The nesting the reader counts is the one the parser meets. Documents of markup that a look at
// the markup alone takes otherwise than the parser does (declarations and their quoted values,
// comments, CDATA, entities, a UTF-8 lead byte, unquoted and stray quotes, tags that open nothing),
// with a 300-deep chain of elements put among it: in none that the reader lets through does the
// parser, given the same text, go deeper than the bound.
TEST(XMLDocument, TheNestingTheReaderCountsIsTheParsers) {
    const char* const pieces[] = {"<?xml ", "version=", "encoding=", "\"", "'", ">", " ", "<!--", "-->", "<a>",
                                  "</a>", "x", "<![CDATA[", "]]>", "<!", "/>", "<", "&#x", "x;", "&", "\xE0",
                                  "\"UTF-8\"", "<1", "a=\"1\""};
    const size_t count = sizeof(pieces) / sizeof(*pieces);
    std::string chain;
    for (int i = 0; i < 300; ++i) chain += "<a>";
    std::mt19937 random(1);
    int failures = 0;
    for (int run = 0; run < 20000 && failures < 5; ++run) {
        std::string text;
        const size_t length = 1 + random() % 12, at = random() % length;
        for (size_t i = 0; i < length; ++i) {
            if (i == at) text += chain;
            text += pieces[random() % count];
        }
        if (!XMLDocument::LimitProblem(text).empty()) continue;
        const std::string padded = text + std::string(16, '\0');
        TiXmlDocument parsed;
        parsed.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        const size_t depth = tinyXMLDepth(parsed);
        if (depth > XMLDocument::kMaxDepth) {
            ++failures;
            ADD_FAILURE() << "the parser went " << depth << " levels deep in a document the reader lets through: "
                          << text.substr(0, 200);
        }
    }
}

// Saving checks every limit the reader applies: a document that just reaches one is written and
// reads back; one that passes it is not written, and the file keeps what it held.
TEST(XMLDocument, SavesOnlyWhatTheReaderTakes) {
    using Build = std::function<void(XMLDocument&)>;
    auto chain = [](size_t depth) -> Build {
        return [depth](XMLDocument& doc) {
            XMLDocument::ElementPtr last = doc.GetRootElement();
            for (size_t i = 1; i < depth; ++i) {
                auto next = std::make_shared<Element>("a");
                last->addChild(next);
                last = next;
            }
            last->SetValue("v");  // not self-closing: every level counts
        };
    };
    auto attributes = [](size_t count) -> Build {
        return [count](XMLDocument& doc) {
            for (size_t i = 0; i < count; ++i) doc.GetRootElement()->AddAttribute("a" + std::to_string(i), "1");
        };
    };
    // <R v="..."/>: nine bytes around the value.
    auto bytes = [](size_t size) -> Build {
        return [size](XMLDocument& doc) { doc.GetRootElement()->AddAttribute("v", std::string(size - 9, 'x')); };
    };
    const struct Case {
        const char* what;
        Build build;
        bool saves;
        const char* logged;
    } cases[] = {
        {"256 levels", chain(XMLDocument::kMaxDepth), true, ""},
        {"257 levels", chain(XMLDocument::kMaxDepth + 1), false, "nested deeper than 256 levels"},
        {"1024 attributes", attributes(XMLDocument::kMaxAttributes), true, ""},
        {"1025 attributes", attributes(XMLDocument::kMaxAttributes + 1), false, "more than 1024 attributes"},
        // (A document just under 64 MiB round-trips in the players' files' test.)
        {"64 MiB and a byte", bytes(XMLDocument::kMaxBytes + 1), false, "(67108865 bytes)"},
    };
    TempFolder folder;
    const std::string path = folder.str() + "/doc.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QORTest::writeFile(path, "<Old/>");
        XMLDocument doc("R");
        c.build(doc);
        LogBuffer log;
        EXPECT_EQ(doc.Save(path), c.saves);
        XMLDocument back("x");
        if (c.saves) {
            EXPECT_TRUE(back.LoadFromFile(path));
            EXPECT_TRUE(back.GetText(true) == doc.GetText(true));
        } else {
            EXPECT_EQ(QORTest::readFile(path), "<Old/>");
            const std::string logged = log.getContent();
            EXPECT_NE(logged.find("is not saved"), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.str()), {}), 1);  // no leftovers
    }
}

TEST(XMLDocument, ElementCyclesAreRefused) {
    auto a = std::make_shared<Element>("a");
    auto b = std::make_shared<Element>("b");
    auto c = std::make_shared<Element>("c");
    EXPECT_TRUE(a->addChild(b));
    EXPECT_TRUE(b->addChild(c));
    EXPECT_FALSE(c->addChild(a));
    EXPECT_FALSE(b->addChild(a));
    EXPECT_FALSE(a->addChild(a));
    EXPECT_TRUE(a->addChild(c));  // shared, not a cycle
    EXPECT_EQ(a->GetString(), "<a>\n    <b>\n        <c/>\n    </b>\n    <c/>\n</a>");
}

TEST(XMLDocument, PrintingIsLinearInDepth) {
    // Past the depth a document may have, the indentation stops growing.
    const size_t depth = 3000;
    auto root = std::make_shared<Element>("a");
    auto last = root;
    for (size_t i = 1; i < depth; ++i) {
        auto next = std::make_shared<Element>("a");
        last->addChild(next);
        last = next;
    }
    last.reset();
    const std::string text = root->GetString();
    EXPECT_LT(text.size(), depth * 2200);
    EXPECT_EQ(text.compare(0, 12, "<a>\n    <a>\n"), 0);
    EXPECT_EQ(text.substr(text.size() - 4), "</a>");
    XMLDocument back("x");
    EXPECT_FALSE(back.LoadFromText(text));  // deeper than a document may be
}

namespace {

// Runs body on a thread with a stack of `bytes`, as every thread of a game started under
// `ulimit -s` gets (the main thread included).
void onAStackOf(size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, bytes));
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

size_t depthOf(const XMLDocument::ElementPtr& root) {
    size_t depth = 0;
    for (XMLDocument::ElementPtr e = root; e; e = e->children().empty() ? nullptr : e->children().front()) ++depth;
    return depth;
}

}  // namespace

// A document within the reader's bound, read on a thread whose stack is too small for the parser's
// recursion (one call per level): it is read, printed and saved. When no thread of the reader's
// own can be started either, a document deeper than the stack left can take is refused with the
// usual row, and one that fits is read.
TEST(XMLDocument, ADocumentWithinTheBoundIsReadOrRefusedOnASmallStack) {
    const size_t kSmallStack = 64 * 1024;
    struct Case {
        const char* what;
        size_t depth;
        bool threadsRefused;
        bool loads;
    };
    const Case cases[] = {
        {"256 levels", XMLDocument::kMaxDepth, false, true},
        {"256 levels, no thread to be had", XMLDocument::kMaxDepth, true, false},
        {"3 levels, no thread to be had", 3, true, true},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLDocument doc("Kept");
        bool loaded = false, savedBack = false;
        std::string text, logged;
        if (c.threadsRefused) ASSERT_EQ(1, QORTest::planThreadFaults("thread:nth=2:count=0:errno=EAGAIN"));
        onAStackOf(kSmallStack, [&] {
            LogBuffer log;  // the rows of this thread
            loaded = doc.LoadFromText(nestedText(c.depth));
            logged = log.getContent();
            if (!loaded) return;
            text = doc.GetText();
            XMLDocument back("x");
            savedBack = doc.Save(temp.str() + "/deep.xml") && back.LoadFromFile(temp.str() + "/deep.xml") &&
                        back.GetText() == text;
        });
        qor_faults_plan("");
        EXPECT_EQ(c.loads, loaded) << logged;
        if (c.loads) {
            EXPECT_EQ(0, doc.GetErrorId());
            EXPECT_EQ(c.depth, depthOf(doc.GetRootElement()));
            EXPECT_TRUE(savedBack);
        } else {
            EXPECT_EQ(3, doc.GetErrorId());
            EXPECT_EQ("Kept", doc.GetRootElement()->GetName());
            EXPECT_NE(logged.find("The XML document '(text)' is refused: nested 256 levels deep"), std::string::npos)
                << logged;
        }
    }
}

TEST(XMLDocument, AVeryDeepChainIsReleasedWithoutRecursion) {
    auto root = std::make_shared<Element>("a");
    auto last = root;
    for (size_t i = 1; i < 1000000; ++i) {
        auto next = std::make_shared<Element>("a");
        last->addChild(next);
        last = next;
    }
    std::weak_ptr<Element> deepest = last;
    last.reset();
    root.reset();
    EXPECT_TRUE(deepest.expired());
}

namespace {

// What the sync seam saw: the temporary file's bytes and the saved file's bytes at that moment.
struct SyncSeen {
    int calls = 0;
    std::string temporary, saved;
    std::string path;
};
SyncSeen g_seen;

int observingSync(int fd) {
    ++g_seen.calls;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    std::error_code ec;
    const std::string temporary = std::filesystem::read_symlink(link, ec).string();
    g_seen.temporary = QORTest::readFile(temporary);
    g_seen.saved = std::filesystem::exists(g_seen.path) ? QORTest::readFile(g_seen.path) : "(none)";
    return ::fsync(fd);
}

}  // namespace

TEST(XMLDocument, TheNewFileIsFlushedBeforeItReplacesTheOldOne) {
    TempFolder temp;
    g_seen = SyncSeen();
    g_seen.path = temp.str() + "/doc.xml";
    XMLDocument old("Old");
    ASSERT_TRUE(old.Save(g_seen.path));
    XMLDocument::SyncFunction previous = XMLDocument::SetSyncFunction(&observingSync);
    XMLDocument next("New");
    next.GetRootElement()->AddAttribute("a", "1");
    const bool saved = next.Save(g_seen.path);
    XMLDocument::SetSyncFunction(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.temporary, "<New a=\"1\"/>");  // complete when flushed
    EXPECT_EQ(g_seen.saved, "<Old/>");              // and not yet in place
    EXPECT_EQ(QORTest::readFile(g_seen.path), "<New a=\"1\"/>");
}
