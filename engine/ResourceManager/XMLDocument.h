#pragma once
// The engine's XML tree: a root element holding named elements with a text value, attributes
// and child elements, all shared-owned. Documents are parsed with TinyXML (version 1) and
// copied into this tree; they are written by the engine's own printer. Player profiles,
// preferences, game states and bitmap font descriptions are stored in this form.
//
// Reading
//   Load(stream, key)            the stream from its current position to the end. When key is
//                                not empty the bytes are unscrambled with it (ScrambleBuffer).
//                                CR LF and a lone CR become LF. The text is parsed by TinyXML
//                                with its default white-space condensing: an element text is
//                                trimmed and its blank runs become one space; attribute values
//                                keep every blank. Documents deeper than kMaxDepth, with more
//                                than kMaxAttributes on an element or larger than kMaxBytes are
//                                refused before parsing, with an error row; the nesting is
//                                counted by the parser's own steps, so no declaration, entity or
//                                byte sequence hides a level from the count. One within them is
//                                read whatever stack the calling thread has (a game started
//                                under `ulimit -s 64`): where the stack left is short for its
//                                depth, the parser (which recurses once per level) runs on a
//                                thread of the reader's own, waited for. When that thread cannot
//                                start, such a document is refused with the same row. Copying,
//                                freeing and printing a tree take no stack per level.
//   LoadFromFile(path, key)      a disk path, used unchanged.
//   LoadFromResource(path, key)  a data-relative path through the resource manager (loose file,
//                                then the data package).
//   LoadFromText(text, key)      a text in memory (the same steps as Load).
//   Each returns true on success and then replaces the whole tree; on failure the tree stays
//   as it was and GetErrorId() tells why: TinyXML 1's error ids (TiXmlBase::ErrorId), 2
//   (TIXML_ERROR_OPENING_FILE) when there is no stream (the file cannot be opened),
//   12 (TIXML_ERROR_DOCUMENT_EMPTY) for an empty text. Entities (&amp; &lt; &gt; &quot;
//   &apos; and numeric ones) are decoded by the reader. Only a text that comes before an
//   element's first child becomes its value; comments and the declaration are dropped.
//
// Building in code
//   auto doc = XMLDocument("Profiles");
//   auto root = doc.GetRootElement();
//   auto* child = new XMLDocument::XMLElement("Player");   // or addChild(make_shared<...>)
//   child->AddAttribute("name", "Ann");
//   root->AddElement(child);                              // the tree takes ownership
//
// Printing (one printer, XMLElement::Print)
//   An element e at indent s: s "<" name, then for each attribute ` name="value"`; when e has
//   a non-empty value or children: ">" then the value (when not empty, on the same line) or
//   "\n", each child at indent s + four blanks (growing no further past kMaxDepth levels)
//   followed by "\n", s again when the value is
//   empty, and "</" name ">"; otherwise "/>" (no blank before it). LF line breaks, no XML
//   declaration, no final newline.
//   With escapeMarkup, & < > " in attribute values and texts are written as &amp; &lt; &gt;
//   &quot;, a zero byte and CR as &#0; and &#13;, and in element texts every blank other than
//   a single space between two other characters as a character reference (the form files are
//   written in, which reads back exactly); without it they are
//   written as they are (the form checksums are computed over; identical to the escaped one
//   whenever no value holds those four characters).
//   GetString(indent) is the unescaped print; XMLDocument::GetText(escape) prints the root.
//
// Writing
//   Save(path, key) -> bool: prints the root escaped; a text the reader would refuse (beyond
//   one of the limits below) is not written. Then creates the folder of path when missing (in
//   the storage folder as its writers do: see SaveText below),
//   scrambles the text when key is not empty, writes it to a temporary file in the same
//   folder, flushes it to disk and renames it over path, so an interrupted save never leaves
//   a half-written file. false (with an error row) when any step fails; the old file is then
//   untouched and the temporary file removed (a row says so when even that fails). SaveText(text, path, key) does the same for a text printed by GetText(true).
//   The temporary file is locked (flock) while it is written: RemoveAbandonedTemporary removes
//   one only when no process holds that lock, so a start never removes another running
//   instance's save in progress.
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace QOREngine {

class DataStream;
template <class T>
class Ptr;

class XMLDocument {
public:
    class XMLAttribute {
    public:
        XMLAttribute(const std::string& attributeName, const std::string& attributeValue)
            : name(attributeName), value(attributeValue) {}
        // name="value", unescaped.
        std::string GetString() const;

        std::string name;
        std::string value;
    };

    class XMLElement;
    using AttributePtr = std::shared_ptr<XMLAttribute>;
    using ElementPtr = std::shared_ptr<XMLElement>;
    using Attributes = std::vector<AttributePtr>;
    using Elements = std::vector<ElementPtr>;

    class XMLElement {
    public:
        explicit XMLElement(const std::string& name) : m_name(name) {}
        ~XMLElement();
        XMLElement(const XMLElement&) = delete;
        XMLElement& operator=(const XMLElement&) = delete;

        const std::string& GetName() const { return m_name; }
        void SetName(const std::string& name) { m_name = name; }
        const std::string& GetValue() const { return m_value; }
        void SetValue(const std::string& value) { m_value = value; }

        // Appends an attribute; an existing one of the same name stays and wins in GetAttribute.
        void AddAttribute(const std::string& name, const std::string& value);
        // The first attribute of that name; when none, the assertion "success" is reported and
        // the result is empty.
        AttributePtr GetAttribute(const std::string& name) const;
        bool HasAttribute(const std::string& name) const;
        // The value of the first attribute of that name, or fallback (silent) when there is none.
        std::string GetAttributeValue(const std::string& name, const std::string& fallback = "") const;
        Attributes GetAttributes() const { return m_attributes; }
        Elements GetElements() const { return m_children; }
        const Attributes& attributes() const { return m_attributes; }
        const Elements& children() const { return m_children; }

        // Appends a child; an element under itself or under one of its own descendants would make
        // a cycle and is refused (false, with an error row).
        bool addChild(const ElementPtr& child);
        // Takes ownership of a newly made element and appends it.
        void AddElement(XMLElement* element);

        // The unescaped printed form at the given indent.
        std::string GetString(const std::string& indent = "") const;
        // The printed form (see the top of this header), appended to out.
        void Print(std::string& out, const std::string& indent, bool escapeMarkup) const;

    private:
        std::string m_name;
        std::string m_value;
        Attributes m_attributes;
        Elements m_children;
    };

    // The limits every parsed document is checked against before it reaches the parser; a
    // document beyond one is refused with an error row (error id 3, a parse error).
    static constexpr size_t kMaxDepth = 256;          // element nesting levels
    static constexpr size_t kMaxAttributes = 1024;    // attributes on one element
    static constexpr size_t kMaxBytes = 64u << 20;    // bytes of text
    // Why the reader would refuse a document of this (unscrambled) text under the limits above,
    // or "" when it would take it. Save checks what it is about to write with it.
    static std::string LimitProblem(const std::string& text);

    explicit XMLDocument(const std::string& rootName);
    virtual ~XMLDocument();
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    ElementPtr GetRootElement() const { return m_root; }
    int GetErrorId() const { return m_errorId; }

    bool Load(const Ptr<DataStream>& stream, const std::string& key);
    bool LoadFromFile(const std::string& path, const std::string& key = "");
    bool LoadFromResource(const std::string& path, const std::string& key = "");
    bool LoadFromText(std::string text, const std::string& key = "");
    bool Save(const std::string& path, const std::string& key = "");
    // Save for a text already printed by GetText(true) (callers that keep the text). A file
    // inside `storage` (a storage folder given by StorageFolder::pathForWriting) has its folder
    // made by StorageFolder::makeFolderInside: nothing at a place the storage folder has left.
    // Without `storage`, a path inside the storage folder is written as the storage folder's
    // writers write (StorageFolder::holdsFile): false, making nothing, where the folder cannot be
    // written now, and false after the write where it went into a game's folder that lost the game.
    static bool SaveText(std::string text, const std::string& path, const std::string& key = "",
                         const std::string& storage = "");
    // Removes a temporary file that a save left behind (its process died before the rename);
    // false, leaving it, while a save still writes it.
    static bool RemoveAbandonedTemporary(const std::string& path);

    // The root's printed form at an empty indent.
    std::string GetText(bool escapeMarkup = true) const;

    // The call that flushes a written temporary file to disk before it replaces the saved one
    // (fsync by default); tests put an observer in its place. Returns the previous one.
    using SyncFunction = int (*)(int fd);
    static SyncFunction SetSyncFunction(SyncFunction sync);

    // The copy step of loading: the source's leading text, attributes and child elements.
    static void LoadElementData(XMLElement* element, const TiXmlElement* source);

private:
    bool parse(std::string text, const std::string& key, const std::string& origin);

    ElementPtr m_root;
    int m_errorId = 0;
};

// Replaces & < > " by their entities.
std::string EscapeXMLText(const std::string& text);

}  // namespace QOREngine
