/*
 * Tests object lifetime tracking in three layers: validated objects that carry a signature and a
 * creation number, reference counting with its owning pointer, and checked pointers that notice
 * when the object they wrap has been deleted. Deletion is observed from outside, through a flag
 * that the destructor sets or through a record that outlives the object, because a destroyed
 * object must not be read. Failed checks write to the log and let the program go on, so the tests
 * capture that text and compare it. Some tests also run several threads to show that creation
 * numbers and reference counts hold up under concurrent use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Core/Log/Log.h"
#include "Core/Pointers/LuaCheckedPtr.h"
#include "Core/Pointers/RefCounted.h"

using namespace QOREngine;

namespace {

// Reports its own destruction through a flag that lives outside it, since the object cannot be
// asked afterwards. The flag pointer may be null and must otherwise outlive the object.
struct Shared : RefCounted {
    explicit Shared(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~Shared() override {
        if (m_destroyed) *m_destroyed = true;
    }
    bool* m_destroyed;
    // Lets one object own another, so destroying the parent releases the child.
    Ptr<Shared> m_child;
};

// Not reference counted, so the checked pointers in the tests below observe it without owning it.
struct Watched : Validated {
    int m_value = 7;
};

// The text of the rows logged while running the function (the rows never reach the log).
template <class Function>
std::string loggedBy(Function function) {
    // Must exist before the function runs, because it collects rows for as long as it lives. The
    // text is copied out before it goes.
    LogBuffer buffer;
    function();
    return buffer.getContent();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Validated, CreationNumbersAreConsecutive) {
    Validated a;
    Validated b;
    // This holds as long as nothing else creates a validated object between the two declarations,
    // in this thread or another.
    EXPECT_EQ(b.getValId(), a.getValId() + 1);
    EXPECT_EQ(Validated::lastCreationNumber(), b.getObjectId());
    EXPECT_TRUE(a.isValid());
    // A matching number passes silently, so an empty log is the sign of success.
    EXPECT_EQ(loggedBy([&] { a.assertValidity(a.getObjectId()); }), "");
}

TEST(Validated, CreationNumbersStayUniqueAcrossThreads) {
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            // Each temporary is destroyed at once, so this also shows that numbers are not reused
            // after destruction. Each thread appends to its own inner vector and the outer one is
            // never resized, so no lock is needed.
            for (int i = 0; i < kPerThread; ++i) ids[t].push_back(Validated().getValId());
        });
    for (std::thread& thread : threads) thread.join();
    // The set collapses duplicates, so one repeated number would bring the size below 4 * 2000 =
    // 8000.
    std::set<uint64_t> unique;
    for (const auto& list : ids) unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kPerThread));
}

// The destructor leaves the storage marked (dead signature, no creation number) in every build
// type: the marking stores must survive the optimiser, although the object's lifetime ends with
// them. The bytes are read through the storage itself, never through the destroyed object.
TEST(Validated, DestructionMarksTheStorageInEveryBuildType) {
    static_assert(std::is_standard_layout<Validated>::value, "the fields are found by offsetof");
    // The test owns these bytes, so they can still be read after the object's lifetime has ended.
    // The alignment is required for constructing the object in place.
    alignas(Validated) unsigned char storage[sizeof(Validated)];
    Validated* object = new (storage) Validated();
    EXPECT_NE(object->getValId(), 0u);
    // The destructor is called by hand because the storage was not allocated with new and must not
    // be deleted.
    object->~Validated();
    uint32_t signature = 0;
    // Starts away from the expected 0, so that the 0 has to come from the storage.
    uint64_t valId = 1;
    std::memcpy(&signature, storage + offsetof(Validated, m_signature), sizeof(signature));
    std::memcpy(&valId, storage + offsetof(Validated, m_valId), sizeof(valId));
    EXPECT_EQ(signature, Validated::kDeadSignature);
    EXPECT_EQ(valId, 0u);
}

// What the checks report: a broken signature, and a creation number that belongs to another
// (newer) object at the same address.
TEST(Validated, BrokenSignatureAndForeignCreationNumberAreReported) {
    // Created first, so its number is lower than that of the second object and stands for a handle
    // kept from an earlier one.
    Validated older;
    const uint32_t oldId = older.getObjectId();
    Validated object;
    const std::string invalid = "Invalid object access - ID [" + std::to_string(oldId) + "].\n";

    object.m_signature = Validated::kDeadSignature;  // as the destructor leaves it
    std::string text = loggedBy([&] { object.assertValidity(object.getObjectId()); });
    EXPECT_TRUE(contains(text, "ASSERTION FAILED - (m_signature == 0xDEADBEEF)\n<br>")) << text;
    EXPECT_TRUE(contains(text, "QOREngine::Validated::assertValidity")) << text;
    // The form without a number still checks the signature.
    EXPECT_TRUE(contains(loggedBy([&] { object.assertValidity(); }), "(m_signature == 0xDEADBEEF)"));
    // Restored so that the next check fails on the creation number alone; the test below expects
    // no signature message.
    object.m_signature = Validated::kAliveSignature;

    text = loggedBy([&] { object.assertValidity(oldId); });
    // Searching backwards from position 0 can match only there, so this tests that the text begins
    // with the message.
    EXPECT_EQ(text.rfind(invalid, 0), 0u) << text;
    EXPECT_FALSE(contains(text, "m_signature == 0xDEADBEEF")) << text;
    EXPECT_TRUE(contains(text, "ASSERTION FAILED - (m_valId == valId)")) << text;
    EXPECT_EQ(loggedBy([&] { object.assertValidity(object.getObjectId()); }), "");
}

TEST(RefCounted, ReleaseTable) {
    bool destroyed = false;
    Shared* object = new Shared(&destroyed);
    // A new object starts with no references, not with one, so the first owner has to retain it.
    EXPECT_EQ(object->getReferencesCount(), 0);
    object->retain();
    object->retain();
    EXPECT_EQ(object->getReferencesCount(), 2);
    EXPECT_FALSE(object->release());
    EXPECT_EQ(object->getReferencesCount(), 1);
    EXPECT_FALSE(destroyed);
    // A true result means this call deleted the object. From here the pointer dangles, and only
    // the outside flag may be read.
    EXPECT_TRUE(object->release());
    EXPECT_TRUE(destroyed);
}

TEST(RefCounted, ReleaseAtZeroReportsAndDoesNotDelete) {
    bool destroyed = false;
    // The object lives on the stack, so a release that deleted it would free memory that never
    // came from new. The count has to stay at 0 and not drop to -1.
    Shared object(&destroyed);  // owned by the test, not by any Ptr
    // Starts as true so that the expected false must come from release itself.
    bool deleted = true;
    std::string text = loggedBy([&] { deleted = object.release(); });
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(contains(text, "ASSERTION FAILED - (m_referencesCount > 0)")) << text;
    EXPECT_TRUE(contains(text, "QOREngine::RefCounted::release")) << text;
    EXPECT_EQ(object.getReferencesCount(), 0);
    EXPECT_TRUE(object.isValid());
}

TEST(Ptr, ConstructionCopyMoveAndReset) {
    bool destroyed = false;
    // The raw pointer watches the count without adding to it. The count goes to 1 with a, 2 with
    // b, stays 2 for the move, reaches 3 with base, and falls back to 1 once c and base let go.
    Shared* object = new Shared(&destroyed);
    {
        Ptr<Shared> a(object);
        EXPECT_EQ(object->getReferencesCount(), 1);
        Ptr<Shared> b(a);
        EXPECT_EQ(object->getReferencesCount(), 2);
        Ptr<Shared> c(std::move(b));
        EXPECT_EQ(object->getReferencesCount(), 2);
        EXPECT_FALSE(b);
        Ptr<RefCounted> base(c);  // converting copy
        EXPECT_EQ(object->getReferencesCount(), 3);
        c.reset();
        base = nullptr;
        EXPECT_EQ(object->getReferencesCount(), 1);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(Ptr, SelfAssignmentNeitherRetainsNorReleases) {
    bool destroyed = false;
    Ptr<Shared> a(new Shared(&destroyed));
    // A second name for the same pointer, so each of the three assignments below has one object on
    // both sides. With a count of 1, releasing before retaining would delete it.
    Ptr<Shared>& alias = a;
    a = alias;
    a = a.get();
    a = std::move(alias);
    EXPECT_EQ(a->getReferencesCount(), 1);
    EXPECT_FALSE(destroyed);
}

TEST(Ptr, AssignmentBetweenDifferentObjects) {
    bool firstDestroyed = false, secondDestroyed = false;
    Ptr<Shared> a(new Shared(&firstDestroyed));
    Ptr<Shared> b(new Shared(&secondDestroyed));
    Ptr<Shared> extra(b);
    // The first object had a as its sole owner and dies here. The second is now held by a, b and
    // extra, hence 3.
    a = b;
    EXPECT_TRUE(firstDestroyed);
    EXPECT_EQ(b->getReferencesCount(), 3);
    extra = std::move(a);  // both held the same object: one reference goes
    EXPECT_EQ(b->getReferencesCount(), 2);
    EXPECT_FALSE(secondDestroyed);
}

// The held object is the only owner of the new one: retaining the new one before releasing the
// old one keeps it alive (releasing first would free it before it is stored).
TEST(Ptr, AssigningAnObjectOwnedOnlyByTheReleasedOneKeepsItAlive) {
    bool parentDestroyed = false, childDestroyed = false;
    Ptr<Shared> handle(new Shared(&parentDestroyed));
    // The parent's member is the child's sole owner, so the child has a count of 1.
    handle->m_child = new Shared(&childDestroyed);
    // The right-hand side is a member of the object about to be destroyed. The child goes to 2,
    // the parent is released and deleted, and its member lets go again, which leaves 1.
    handle = handle->m_child;
    EXPECT_TRUE(parentDestroyed);
    EXPECT_FALSE(childDestroyed);
    EXPECT_EQ(handle->getReferencesCount(), 1);

    // The same through the raw-pointer assignment.
    handle->m_child = new Shared();
    handle = handle->m_child.get();
    EXPECT_TRUE(childDestroyed);
    EXPECT_EQ(handle->getReferencesCount(), 1);
}

TEST(Ptr, CopiesFromManyThreadsKeepTheCount) {
    bool destroyed = false;
    Ptr<Shared> owner(new Shared(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&owner] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass retains twice and releases twice, so the count must return to exactly
                // 1 after all threads. An update lost between threads would leave it off or delete
                // the object early. The threads only read the owner itself.
                Ptr<Shared> copy(owner);
                Ptr<Shared> other;
                other = copy;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(owner->getReferencesCount(), 1);
    owner.reset();
    EXPECT_TRUE(destroyed);
}

TEST(LuaCheckedPtr, WrappingTwiceSharesOneRecord) {
    Watched object;
    LuaCheckedPtr<Watched> first(&object);
    LuaCheckedPtr<Watched> second(&object);
    ASSERT_TRUE(first.record());
    EXPECT_EQ(first.record(), second.record());
    // Two wrappers, one record: the second finds the record through the pointer that the object
    // keeps to it, and the count reflects the two wrappers.
    EXPECT_EQ(first.record()->getReferencesCount(), 2);
    EXPECT_EQ(object.m_checkData, first.record().get());
    EXPECT_EQ(first.record()->m_objectId, object.getObjectId());
    EXPECT_EQ(loggedBy([&] { EXPECT_EQ(first.get(), &object); }), "");
}

TEST(LuaCheckedPtr, NoticesDestructionAndReportsTheCause) {
    Watched* object = new Watched();
    // Read before the deletion, because the report is compared with it after the object has gone.
    const uint32_t id = object->getObjectId();
    LuaCheckedPtr<Watched> script(object);
    LuaCheckedPtr<Validated> asBase(script);
    EXPECT_TRUE(script.isAlive());
    // The cause has to be set while the object is alive; it is kept and shows up in the report on
    // a later access.
    setDeletionCause(object, "Entity 'door' [12] destroy automatically requested.\n");
    EXPECT_EQ(getDeletionCause(object), "Entity 'door' [12] destroy automatically requested.\n");
    delete object;

    EXPECT_FALSE(script.isAlive());
    // The wrapper keeps the record alive after the object, and the object's destruction has
    // cleared the pointer in it. That is how the wrapper can tell without touching freed memory.
    EXPECT_EQ(script.record()->m_pointer, nullptr);
    // Starts as non-null, so the null below must come from get.
    Watched* result = object;
    std::string text = loggedBy([&] { result = script.get(); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(text.rfind("Accessing deleted object with ID " + std::to_string(id) +
                             "\nDeletion cause: Entity 'door' [12] destroy automatically requested.\n\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "ASSERTION FAILED - (m_pointer != NULL)")) << text;
    EXPECT_TRUE(contains(text, "QOREngine::LuaCheckData::check")) << text;
    EXPECT_EQ(asBase.get(), nullptr);
}

TEST(LuaCheckedPtr, RecordGoesWithTheLastWrapperAndRewrappingMakesANewOne) {
    Watched object;
    uint32_t firstRecordId = 0;
    {
        LuaCheckedPtr<Watched> script(&object);
        // The record goes at the closing brace, so its number is saved for the comparison. Numbers
        // are not reused, so they tell two records apart even if the second lands at the same
        // address.
        firstRecordId = script.record()->getObjectId();
    }
    // The last wrapper must also clear the object's pointer to the record, or the next wrap would
    // pick up a deleted one.
    EXPECT_EQ(object.m_checkData, nullptr);
    LuaCheckedPtr<Watched> again(&object);
    ASSERT_TRUE(again.record());
    EXPECT_NE(again.record()->getObjectId(), firstRecordId);
    EXPECT_EQ(again.record()->m_objectId, object.getObjectId());
    EXPECT_EQ(again.record()->getReferencesCount(), 1);
}

TEST(LuaCheckedPtr, NullWrapsWithoutARecordAndWithoutACheck) {
    LuaCheckedPtr<Watched> null(static_cast<Watched*>(nullptr));
    EXPECT_FALSE(null.record());
    EXPECT_FALSE(null);
    // A wrapper made from null returns null silently, unlike one whose object was deleted, which
    // reports the access.
    std::string text = loggedBy([&] { EXPECT_EQ(null.get(), nullptr); });
    EXPECT_EQ(text, "");
}
