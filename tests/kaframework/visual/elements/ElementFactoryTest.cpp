/*
 * Builds element trees through ElementFactory from two inputs, XML text and serialized protobuf
 * messages, and checks the resulting classes, fields, timelines and tracks. The XML tests run
 * first and the serialized ones follow, with a fixture tree in both forms compared at the start.
 * Helpers on the test class turn a string or a message into an element, and the free functions
 * reduce a track or an action keyframe to values that are easy to compare. Tests that expect
 * refusals capture the log before building, since an unusable part is reported there while the
 * rest of the tree is usually still built.
 */
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/visual/Animation.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "proto/ElementSerialization.pb.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/kaframework/visual/elements/ElementsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace elementstest;
namespace es = ElementSerialization;

namespace {

// Holds the texture resources and the factory that the tests share. The resources are a member, so
// they exist before SetUp creates the factory and live until the test ends.
class ElementFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { factory = ElementFactory::create(); }

    // Parses the text and generates an element from the document's root. The document is released
    // before returning, so the element must not rely on the XML nodes afterwards. A parse failure
    // is recorded with EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    BaseElement* fromXml(const std::string& xml) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        EXPECT_TRUE(document->parseData(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()))));
        BaseElement* e = factory->generateElement(document->root);
        release(document);
        return e;
    }
    // The size is passed explicitly, so zero bytes inside the data and an empty string reach the
    // factory unchanged.
    BaseElement* fromBytes(const std::string& bytes) {
        return factory->generateElement(KaData::dataWithBytes(bytes.data(), static_cast<int>(bytes.size())));
    }
    // The partial form of serializing skips the check for required fields, so a test may leave
    // such a field unset and still hand the message to the factory.
    BaseElement* fromMessage(const es::BaseElement& m) { return fromBytes(m.SerializePartialAsString()); }

    // Supplies the in-memory textures that image elements look up by resource id; id 77, used
    // below, has none.
    TestResources resources;
    ElementFactory* factory = nullptr;
};

// Passes null along for a missing element or timeline, so a test can make one null check on the
// track instead of three.
Track* trackOf(BaseElement* e, int timeline, TrackType type) {
    Timeline* t = e ? e->getTimeline(timeline) : nullptr;
    return t ? t->getTrack(type) : nullptr;
}

// The actions of one action keyframe as (code, p2) pairs.
std::vector<std::pair<int, float>> actionsAt(Track* t, int k) {
    // Keeps the list's order, which matters because the expected pairs are compared position by
    // position. The track must exist, k must be below its count and the keyframe must hold an
    // action list. Of the parameters, p2 alone is kept; a test that cares about p1 reads it from
    // the action itself.
    std::vector<std::pair<int, float>> out;
    for (Action* a : *t->keyFrames[static_cast<size_t>(k)].value.actions) {
        out.emplace_back(a->data->type, a->data->p2);
    }
    return out;
}

using Actions = std::vector<std::pair<int, float>>;

} // namespace

// The one description as XML and as the converter's serialized file gives the same tree.
TEST_F(ElementFactoryTest, XmlAndSerializedFormsBuildTheSameTree) {
    // Both fixtures describe one tree, so an edit to either needs the matching edit in the other
    // or the comparison below fails.
    BaseElement* fromXmlTree = fromXml(brixtest::readFile(brixtest::fixturePath("elements/tree.xml")));
    BaseElement* fromBinaryTree = fromBytes(brixtest::readFile(brixtest::fixturePath("elements/tree.bin")));
    ASSERT_NE(fromXmlTree, nullptr);
    ASSERT_NE(fromBinaryTree, nullptr);
    // Comparing with the empty string, rather than testing a flag, makes a failure print the path
    // and kind of the first difference.
    EXPECT_EQ(compareTrees(fromXmlTree, fromBinaryTree), "");

    // The walk is only worth something if the tree has the parts it compares.
    EXPECT_STREQ(fromXmlTree->className(), "FlashAnimation");
    // Fatal on purpose: the getChild calls that follow need both children.
    ASSERT_EQ(fromXmlTree->childrenCount(), 2);
    BaseElement* star = fromXmlTree->getChild(0);
    EXPECT_STREQ(star->className(), "Image");
    // The flash animation stands at the start of its timeline 0, whose first action draws quad 3.
    EXPECT_EQ(static_cast<Image*>(star)->quadToDraw, 3);
    EXPECT_EQ(star->getTimelinesCount(), 4);
    EXPECT_EQ(trackOf(star, 0, TRACK_ACTION)->count(), 2);
    EXPECT_NE(fromXmlTree->getChildWithName(KaString::createWithAscii("deep")), nullptr);

    // A difference is found.
    fromBinaryTree->getChild(1)->getChild(1)->getChild(0)->width = 8;
    // The changed width lies three levels below the root, so this passes only if the comparison
    // descends through the children of children.
    EXPECT_NE(compareTrees(fromXmlTree, fromBinaryTree), "");
}

TEST_F(ElementFactoryTest, KeyFramesTakeTheEasingOfThePreviousOne) {
    // In this notation "+" separates keyframes, commas separate values, the number in parentheses
    // is the easing and "@" gives the time. The second keyframe has no parentheses, so it takes
    // over easing 2 from the first.
    BaseElement* e = fromXml("<BaseElement><Timeline><Pos>1,2(2)@0.5+3,4@1</Pos></Timeline></BaseElement>");
    Track* pos = trackOf(e, 0, TRACK_POSITION);
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(pos->count(), 2);
    EXPECT_EQ(pos->keyFrames[0].transition, 2);
    EXPECT_EQ(pos->keyFrames[1].transition, 2);
    EXPECT_FLOAT_EQ(pos->keyFrames[0].time, 0.5f);
    EXPECT_FLOAT_EQ(pos->keyFrames[1].value.v[0], 3);
    EXPECT_FLOAT_EQ(pos->keyFrames[1].value.v[1], 4);
}

// Action items group into keyframes: a time above 0 opens a group, the first group lies at the start.
TEST_F(ElementFactoryTest, ActionItemsGroupIntoKeyFrames) {
    // Entry k of times and entry k of actions together describe keyframe k, so both vectors need
    // the same length.
    struct Case {
        const char* items;
        std::vector<float> times;
        std::vector<Actions> actions;
    };
    // In the third case the first item opens a group whose 0.5 is replaced by 0, the second has no
    // time and joins it, and the third opens a new group at 1: two keyframes with two actions and
    // one. In the last case 0.2 likewise becomes 0, and the trailing "+" adds no item.
    const Case cases[] = {
        // A single item keeps its keyframe, at the timeline's start.
        {"AC_SV,self,0,1@0.7", {0}, {{{AC_SV, 1}}}},
        {"AC_SV,self,0,1@0.7+AC_SV,self,0,0@1", {0, 1}, {{{AC_SV, 1}}, {{AC_SV, 0}}}},
        {"AC_SV,self,0,1@0.5+AC_SDQ,self,0,3+AC_SV,self,0,0@1", {0, 1}, {{{AC_SV, 1}, {AC_SDQ, 3}}, {{AC_SV, 0}}}},
        // Every item at time 0 falls into the first group.
        {"AC_SV,self,0,1+AC_SDQ,self,0,2+AC_D,self,0,0", {0}, {{{AC_SV, 1}, {AC_SDQ, 2}, {AC_D, 0}}}},
        // Unknown names give code 0; blanks around words do not count.
        {" AC_NOPE , self ,0,1@0.2 + AC_SV,self,0,1@0.3 +", {0, 0.3f}, {{{0, 1}}, {{AC_SV, 1}}}},
    };
    for (const Case& c : cases) {
        // Adds the item string to every failure message in this pass of the loop, since the line
        // number alone would not tell the cases apart.
        SCOPED_TRACE(c.items);
        BaseElement* e = fromXml(std::string("<BaseElement name='e'><Timeline><Action>") + c.items +
                                 "</Action></Timeline></BaseElement>");
        Track* actions = trackOf(e, 0, TRACK_ACTION);
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->count(), static_cast<int>(c.times.size()));
        for (int k = 0; k < actions->count(); ++k) {
            EXPECT_FLOAT_EQ(actions->keyFrames[static_cast<size_t>(k)].time, c.times[static_cast<size_t>(k)]);
            EXPECT_EQ(actionsAt(actions, k), c.actions[static_cast<size_t>(k)]);
        }
        // "self" must resolve to the element that owns the timeline, for each action of the group.
        for (Action* a : *actions->keyFrames[0].value.actions) {
            EXPECT_EQ(a->target.get(), e);
        }
    }
}

TEST_F(ElementFactoryTest, ActionTargetsAreLinkedByNameAfterTheTreeIsBuilt) {
    // Created before the tree is built, so that the message about the unresolved name is captured.
    brixtest::LogCapture log;
    // The target is declared after the timeline that names it.
    BaseElement* root = fromXml(R"(<BaseElement name="root">
          <Timeline><Action>AC_SV,leaf,0,0+AC_SV,root,0,0+AC_SV,ghost,0,0</Action></Timeline>
          <BaseElement name="branch"><BaseElement name="leaf"/></BaseElement>
        </BaseElement>)");
    Track* actions = trackOf(root, 0, TRACK_ACTION);
    ASSERT_NE(actions, nullptr);
    KaArray<Action>* list = actions->keyFrames[0].value.actions;
    ASSERT_EQ(list->count(), 3);
    // "leaf" sits two levels down and does not exist yet when the action is read, so its target
    // can be filled in only once the whole tree stands.
    EXPECT_EQ(list->objectAt(0)->target.get(), root->getChild(0)->getChild(0));
    EXPECT_EQ(list->objectAt(1)->target.get(), nullptr); // the root's own name is not looked at
    EXPECT_EQ(list->objectAt(2)->target.get(), nullptr);
    EXPECT_TRUE(log.contains("\"ghost\""));
    // The list of waiting links must be empty after generating; an entry left over, even one whose
    // name was not found, would be carried into the next tree.
    EXPECT_EQ(factory->postLinks->count(), 0);

    // Playing runs the linked action and skips the empty ones.
    root->playTimeline(0);
    // The first action set the leaf invisible. The root stays visible because the action naming it
    // has no target and does nothing.
    EXPECT_FALSE(root->getChild(0)->getChild(0)->visible);
    EXPECT_TRUE(root->visible);
}

TEST_F(ElementFactoryTest, SequencesDrawQuadsFrameByFrame) {
    // One number can carry two parts: 65541 is 1 * 65536 + 5, which gives p1 = 1 and p2 = 5. A
    // small number such as 3 is a plain quad index.
    BaseElement* e = fromXml(R"(<Image src="500"><Sequence ID="1" delay="0.1" loop="1">3,65541,7</Sequence></Image>)");
    Timeline* t = e->getTimeline(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->loopType, TIMELINE_REPLAY);
    Track* frames = t->getTrack(TRACK_ACTION);
    // Three listed frames give four keyframes in replay mode. Every time is 0.1 because a keyframe
    // stores the step from the one before it, not a running total, so even the first quad appears
    // after one delay.
    ASSERT_EQ(frames->count(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(frames->keyFrames[static_cast<size_t>(k)].time, 0.1f);
    }
    EXPECT_EQ(actionsAt(frames, 0), (Actions{{AC_SDQ, 3}}));
    EXPECT_FLOAT_EQ(frames->keyFrames[1].value.actions->objectAt(0)->data->p1, 1); // 65541 = quadId(1, 5)
    EXPECT_EQ(actionsAt(frames, 1), (Actions{{AC_SDQ, 5}}));
    EXPECT_EQ(actionsAt(frames, 3), (Actions{{AC_SDQ, 7}})); // the last frame held once more

    // Ping-pong starts at once; "@p" pauses timeline 0 first, "@0.4" sets the frame's own time.
    e = fromXml(R"(<Image src="500"><Sequence delay="0.2" loop="2">1,2@p,3@0.4</Sequence></Image>)");
    frames = trackOf(e, 0, TRACK_ACTION);
    // No frame is repeated in ping-pong mode, so three frames stay three keyframes. Their times
    // are 0 for the immediate start, 0.2 from the delay and 0.4 from the frame's own setting.
    ASSERT_EQ(frames->count(), 3);
    EXPECT_FLOAT_EQ(frames->keyFrames[0].time, 0);
    EXPECT_FLOAT_EQ(frames->keyFrames[1].time, 0.2f);
    EXPECT_FLOAT_EQ(frames->keyFrames[2].time, 0.4f);
    // The pause and the drawing share one keyframe, and their order in the list is the order
    // checked here.
    EXPECT_EQ(actionsAt(frames, 1), (Actions{{AC_PAT, 0}, {AC_SDQ, 2}}));
}

TEST_F(ElementFactoryTest, EmptyTimelinesHideTheElement) {
    // Indices are separated by semicolons, and the one at the end adds no further entry.
    BaseElement* e = fromXml("<BaseElement><EmptyTimelines>1;3;</EmptyTimelines></BaseElement>");
    // The count is the highest index plus one, not the number of timelines: indices 1 and 3 give
    // 4, with slots 0 and 2 left null.
    EXPECT_EQ(e->getTimelinesCount(), 4);
    EXPECT_EQ(e->getTimeline(0), nullptr);
    EXPECT_EQ(e->getTimeline(2), nullptr);
    for (int id : {1, 3}) {
        // Reset for each index, because the timeline played before has already hidden the element
        // and would mask a failure of this one.
        e->visible = true;
        e->playTimeline(id);
        EXPECT_FALSE(e->visible) << id;
        EXPECT_EQ(e->getTimeline(id)->maxKeyFrames, 1);
    }
}

// Attributes apply in the order the node lists them; only the names of the table count.
TEST_F(ElementFactoryTest, AttributesApplyInDocumentOrder) {
    // Names are case-sensitive: "Scale", "Color" and "Rotation" apply, while the lower-case
    // "scale", "color" and "rotation" are ignored although they come later. "Scale" sets both axes
    // to 2, then "scaleX" replaces the x axis with 3. Text that is no number, as in y, reads as 0.
    BaseElement* e = fromXml(R"(<BaseElement Scale="2" scaleX="3" Color="1,0.5,0.25" x="4.5" y="nope"
        Rotation="30" color="0,0,0,0" scale="9" rotation="9" visible="0" touchable="0" width="12.9"
        passColorToChildren="0" anchor="CENTER" parentAnchor="BOTTOM,RIGHT" anchorX="1.5" translateY="-2"/>)");
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->scaleX, 3);
    EXPECT_FLOAT_EQ(e->scaleY, 2);
    EXPECT_EQ(e->color, RGBAColor(1, 0.5f, 0.25f, 0)); // the missing alpha reads 0
    EXPECT_FLOAT_EQ(e->x, 4.5f);
    EXPECT_FLOAT_EQ(e->y, 0);
    EXPECT_FLOAT_EQ(e->rotation, 30);
    EXPECT_FALSE(e->visible);
    EXPECT_EQ(e->touchFlags & TOUCH_FLAG_TOUCHABLE, 0u);
    EXPECT_FLOAT_EQ(e->width, 12); // integers
    EXPECT_FALSE(e->passColorToChildren);
    // One word may stand for several flags, as here, and a comma combines words, as in the next
    // check.
    EXPECT_EQ(e->anchor, HCENTER | VCENTER);
    EXPECT_EQ(e->parentAnchor, BOTTOM | RIGHT);
    EXPECT_FLOAT_EQ(e->anchorX, 1.5f);
    EXPECT_FLOAT_EQ(e->translateY, -2);

    // The same two attributes in reverse: "Scale" now comes last and overwrites the 3 on the x
    // axis with 2.
    e = fromXml(R"(<BaseElement scaleX="3" Scale="2"/>)");
    EXPECT_FLOAT_EQ(e->scaleX, 2);
}

TEST_F(ElementFactoryTest, ElementKindsAndUnknownTags) {
    brixtest::LogCapture log;
    BaseElement* root = fromXml(R"(<BaseElement>
        <Image src="500" quadToDraw="4"/><Animation src="500"/><Widget/><Image src="77"/><FlashAnimation/>
        <Text font="3"/></BaseElement>)");
    ASSERT_NE(root, nullptr);
    // Six child nodes give three elements. The unknown tag, the image without a texture and the
    // text without a maker are dropped with a log message each, and the remaining children close
    // up, so their indices differ from the node positions.
    ASSERT_EQ(root->childrenCount(), 3);
    EXPECT_STREQ(root->getChild(0)->className(), "Image");
    EXPECT_EQ(static_cast<Image*>(root->getChild(0))->quadToDraw, 4);
    EXPECT_STREQ(root->getChild(1)->className(), "Animation");
    EXPECT_EQ(static_cast<Image*>(root->getChild(1))->quadToDraw, 0);
    EXPECT_STREQ(root->getChild(2)->className(), "FlashAnimation");
    EXPECT_TRUE(log.contains("\"Widget\""));
    EXPECT_TRUE(log.contains("no image resource 77"));
    EXPECT_TRUE(log.contains("no text element maker"));
    // An unknown tag at the root leaves nothing to return, whereas further down it costs only that
    // child.
    EXPECT_EQ(fromXml("<Widget/>"), nullptr);

    // The text layer's maker makes "Text" nodes.
    ElementFactory::setTextElementMaker([](XMLNode* node) {
        BaseElement* e = BaseElement::create();
        e->setName(node->stringAttr(KaString::createWithAscii("font"), nullptr));
        return e;
    });
    root = fromXml(R"(<BaseElement><Text font="3" width="5"/></BaseElement>)");
    // The maker is static and would outlast this test. It is removed before the assertions because
    // a failing ASSERT returns at once and would leave it set for later tests.
    ElementFactory::setTextElementMaker(nullptr);
    ASSERT_EQ(root->childrenCount(), 1);
    EXPECT_EQ(root->getChild(0)->name->getUtf8(), "3");
    // The maker sets nothing but the name, so the width shows that the factory applies the common
    // attributes to the maker's element too.
    EXPECT_FLOAT_EQ(root->getChild(0)->width, 5);
}

// Children of either form take part in their parent's recursive timeline calls.
TEST_F(ElementFactoryTest, ChildrenJoinRecursiveTimelines) {
    const char* xml = "<BaseElement><BaseElement name='c'><Timeline ID='1'><Color>1,1,1,0</Color></Timeline>"
                      "</BaseElement></BaseElement>";
    // The same tree as the XML above, built as a message, so that both forms go through one set of
    // checks.
    es::BaseElement m;
    m.set_type(es::BaseElement::BASE_ELEMENT);
    es::BaseElement* child = m.add_children();
    child->set_type(es::BaseElement::BASE_ELEMENT);
    es::Timeline* t = child->add_timelines();
    t->set_id(1);
    es::Timeline::Track* track = t->add_tracks();
    track->set_type(es::Timeline::Track::COLOR);
    es::Timeline::KeyFrame* k = track->add_keyframes();
    // At time 0 the colour applies as soon as the timeline is played, with no need to advance it.
    k->set_time(0);
    // The fourth value is never set and reads as 0, which matches the alpha of 0 written out in
    // the XML.
    k->set_value1(1);
    k->set_value2(1);
    k->set_value3(1);
    for (BaseElement* root : {fromXml(xml), fromMessage(m)}) {
        ASSERT_NE(root, nullptr);
        // The flag is set on the root but clear on the child, which has a timeline. A call that
        // starts at the root still gets through to the child and brings its alpha to 0.
        EXPECT_TRUE(root->skipRecursiveTimelines);
        EXPECT_FALSE(root->getChild(0)->skipRecursiveTimelines);
        root->playTimelineRecursively(1);
        EXPECT_FLOAT_EQ(root->getChild(0)->color.a, 0);
    }
}

TEST_F(ElementFactoryTest, TimelineSettingsAndLimits) {
    brixtest::LogCapture log;
    // Valid and refused settings are mixed in one element to show that a bad timeline does not
    // spoil its neighbours.
    BaseElement* e = fromXml(R"(<BaseElement>
        <Timeline ID="2" maxKeyFrames="5" loop="2"><Pos relative="1">1,1@1</Pos><Scale relative="0">1,1</Scale>
        <Pos>9,9@1</Pos></Timeline>
        <Timeline ID="5000"><Pos>1,1</Pos></Timeline>
        <Timeline ID="3" maxKeyFrames="2000000000"/>
        <EmptyTimelines>-1</EmptyTimelines></BaseElement>)");
    ASSERT_NE(e, nullptr);
    Timeline* t = e->getTimeline(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->maxKeyFrames, 5);
    EXPECT_EQ(t->loopType, TIMELINE_PING_PONG);
    EXPECT_EQ(t->loopsLimit, -1);
    EXPECT_EQ(t->state, TIMELINE_STOPPED);
    EXPECT_TRUE(t->getTrack(TRACK_POSITION)->relative);
    EXPECT_EQ(t->getTrack(TRACK_POSITION)->count(), 1); // the second "Pos" node is ignored
    EXPECT_FALSE(t->getTrack(TRACK_SCALE)->relative);
    // Index 3 is the highest accepted, so the count is 4; the refused 5000 and -1 added no slots.
    EXPECT_EQ(e->getTimelinesCount(), 4);
    // The two billion requested are cut down to the factory's limit, so a number in the data
    // cannot demand a huge reservation.
    EXPECT_EQ(e->getTimeline(3)->maxKeyFrames, ElementFactory::kMaxReservedKeyFrames);
    EXPECT_TRUE(log.contains("timeline index 5000"));
    EXPECT_TRUE(log.contains("slot -1 refused"));
    // The cast selects the XML overload, as a bare nullptr would be ambiguous between the node and
    // the data versions.
    EXPECT_EQ(factory->generateElement(static_cast<XMLNode*>(nullptr)), nullptr);
}

// ---- the serialized form ----

TEST_F(ElementFactoryTest, SerializedElementsAndTheirFields) {
    es::BaseElement m;
    m.set_type(es::BaseElement::BASE_ELEMENT);
    m.set_name("root");
    m.set_width(20.5f);
    // 0x112 is 274; dropping the 256 above the low byte leaves the 18 expected below.
    m.set_anchor(0x112); // low 8 bits: 18
    es::BaseElement* image = m.add_children();
    image->set_type(es::BaseElement::IMAGE); // no src, no quad: resource 0, quad 0
    es::BaseElement* flash = m.add_children();
    flash->set_type(es::BaseElement::FLASH_ANIMATION);
    flash->set_parentanchor(36);

    BaseElement* root = fromMessage(m);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->className(), "BaseElement");
    EXPECT_EQ(root->name->getUtf8(), "root");
    // The fraction survives here, unlike in the XML form, where a width of 12.9 becomes 12.
    EXPECT_FLOAT_EQ(root->width, 20.5f);
    EXPECT_FLOAT_EQ(root->height, 0);
    EXPECT_EQ(root->anchor, 18);
    EXPECT_EQ(root->parentAnchor, ANCHOR_NONE); // absent: the default stays
    ASSERT_EQ(root->childrenCount(), 2);
    EXPECT_STREQ(root->getChild(0)->className(), "Image");
    // The test resources serve a texture for id 0 as well, which is what lets an image without a
    // source be built.
    EXPECT_EQ(static_cast<Image*>(root->getChild(0))->texture, resources.getTextureResource(0));
    EXPECT_EQ(static_cast<Image*>(root->getChild(0))->quadToDraw, 0);
    EXPECT_STREQ(root->getChild(1)->className(), "FlashAnimation");
    EXPECT_EQ(root->getChild(1)->parentAnchor, 36);
}

// Type 7 is no element type: it is kept as an unknown field and the element is a plain one.
TEST_F(ElementFactoryTest, UnknownElementTypeGivesAPlainElement) {
    brixtest::LogCapture log;
    const std::string bytes = std::string("\x08\x07\x12\x01z", 5);
    es::BaseElement parsed;
    // Partial parsing does not insist on required fields, so it succeeds even though the type
    // counts as absent. The factory is expected to be as lenient: it logs the gap and still builds
    // the element with its name.
    ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
    EXPECT_FALSE(parsed.has_type());
    BaseElement* e = fromBytes(bytes);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->className(), "BaseElement");
    EXPECT_EQ(e->name->getUtf8(), "z");
    EXPECT_TRUE(log.contains("lacks required fields"));
}

TEST_F(ElementFactoryTest, SerializedKeyFrames) {
    es::BaseElement m;
    m.set_type(es::BaseElement::IMAGE);
    m.set_src(kGridAtlas);
    es::Timeline* empty = m.add_timelines();
    empty->set_id(2);
    empty->set_isempty(true);
    es::Timeline* t = m.add_timelines();
    t->set_id(0);
    t->set_frameduration(0.25f);
    es::Timeline::Track* colour = t->add_tracks();
    colour->set_type(es::Timeline::Track::COLOR);
    es::Timeline::KeyFrame* k = colour->add_keyframes();
    k->set_time(0.5f);
    k->set_value1(1);
    k->set_value2(0.5f);
    k->set_value3(0.25f);
    k->set_value4(1);
    es::Timeline::Track* skew = t->add_tracks();
    skew->set_type(es::Timeline::Track::SKEW);
    k = skew->add_keyframes();
    k->set_time(1);
    k->set_value1(3);
    // Arrives as the plain number 3 in the keyframe's transition, the same field that holds the
    // number in parentheses in the XML form.
    k->set_transition(es::Timeline::KeyFrame::EASE_OUT);
    es::Timeline::Track* actions = t->add_tracks();
    actions->set_type(es::Timeline::Track::ACTION);
    k = actions->add_keyframes();
    k->set_time(0);
    k->set_actionkind(es::Timeline::KeyFrame::DRAW_QUAD);
    // The two values become p1 and p2 of the action. The quad number is the second one, so playing
    // the timeline draws quad 7, not 3.
    k->set_value1(3);
    k->set_value2(7);

    BaseElement* e = fromMessage(m);
    ASSERT_NE(e, nullptr);
    // An empty timeline in this form only reserves its index: 2 gives a count of 3, yet the slot
    // stays null. The XML list of empty timelines differs, as it creates real timelines that hide
    // the element.
    EXPECT_EQ(e->getTimelinesCount(), 3);
    EXPECT_EQ(e->getTimeline(2), nullptr);
    Timeline* timeline = e->getTimeline(0);
    ASSERT_NE(timeline, nullptr);
    EXPECT_FLOAT_EQ(timeline->frameDuration, 0.25f);
    EXPECT_EQ(timeline->maxKeyFrames, 20);
    const KeyFrame& c = timeline->getTrack(TRACK_COLOR)->keyFrames[0];
    EXPECT_EQ(c.transition, 0); // linear when absent
    EXPECT_FLOAT_EQ(c.time, 0.5f);
    EXPECT_EQ(RGBAColor(c.value.v[0], c.value.v[1], c.value.v[2], c.value.v[3]), RGBAColor(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(timeline->getTrack(TRACK_SKEW)->keyFrames[0].transition, 3);
    Track* drawQuad = timeline->getTrack(TRACK_ACTION);
    ASSERT_EQ(drawQuad->count(), 1); // a single group is kept
    Action* a = drawQuad->keyFrames[0].value.actions->objectAt(0);
    EXPECT_EQ(a->data->type, AC_SDQ);
    // The keyframe names no target, so the action is aimed at the element that owns the timeline.
    EXPECT_EQ(a->target.get(), e);
    e->playTimeline(0);
    EXPECT_EQ(static_cast<Image*>(e)->quadToDraw, 7);
}

// Action keyframes group as in the XML form; the pending time carries from track to track and each action
// track keeps its last group.
TEST_F(ElementFactoryTest, SerializedActionGroups) {
    using KF = es::Timeline::KeyFrame;
    // Sets just the fields that affect grouping, plus p2, which tells the resulting actions apart.
    auto action = [](es::Timeline::Track* track, float time, KF::ActionKind kind, float p2) {
        KF* k = track->add_keyframes();
        k->set_time(time);
        k->set_actionkind(kind);
        k->set_value2(p2);
    };
    es::BaseElement m;
    m.set_type(es::BaseElement::BASE_ELEMENT);
    // No index is set, and the timeline is found in slot 0 below.
    es::Timeline* t = m.add_timelines();
    es::Timeline::Track* first = t->add_tracks();
    first->set_type(es::Timeline::Track::ACTION);
    action(first, 0.5f, KF::SET_VISIBLE, 1);
    action(first, 0, KF::DUMMY, 0);
    action(first, 1, KF::SET_VISIBLE, 0); // the last group, followed by another track
    es::Timeline::Track* pos = t->add_tracks();
    pos->set_type(es::Timeline::Track::POSITION);
    // Puts a keyframe of another kind between the two action tracks, to show that it does not
    // reset the pending time.
    pos->add_keyframes()->set_time(0);
    es::Timeline::Track* second = t->add_tracks();
    second->set_type(es::Timeline::Track::ACTION);
    action(second, 0.2f, KF::ANCHOR_POINT, 2);
    action(second, 0.3f, KF::ROTATION_CENTER, 4);

    BaseElement* e = fromMessage(m);
    Track* actions = trackOf(e, 0, TRACK_ACTION);
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->count(), 4);
    // The 0.5 group lies at the start, so it gets 0, and the item at time 0 joins it. The next
    // item opens a group at 1, kept when its track ends. That 1 is still pending when the second
    // track begins, so its first group gets 1 instead of 0.2, and the item at 0.3 then opens the
    // fourth.
    const float times[] = {0, 1, 1, 0.3f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(actions->keyFrames[static_cast<size_t>(i)].time, times[i]) << i;
    }
    EXPECT_EQ(actionsAt(actions, 0), (Actions{{AC_SV, 1}, {AC_D, 0}}));
    EXPECT_EQ(actionsAt(actions, 1), (Actions{{AC_SV, 0}}));
    EXPECT_EQ(actionsAt(actions, 2), (Actions{{AC_SAP, 2}}));
    EXPECT_EQ(actionsAt(actions, 3), (Actions{{AC_SRC, 4}}));
}

TEST_F(ElementFactoryTest, MalformedSerializedTreesGiveNull) {
    es::BaseElement m;
    m.set_type(es::BaseElement::BASE_ELEMENT);
    m.set_name("a name long enough to cut");
    // A complete message comes first; the first case below is this one with its last three bytes
    // removed, which cuts into the name.
    const std::string whole = m.SerializeAsString();
    const std::string cases[] = {
        whole.substr(0, whole.size() - 3),  // cut short
        std::string("\xff\xff\xff\xff", 4), // no valid tag
        std::string("\x4a\x05\x08", 3),     // a child longer than the block
        "",                                 // nothing
    };
    for (const std::string& bytes : cases) {
        // A separate capture for each case, so that every one must log something itself and cannot
        // pass on an earlier message.
        brixtest::LogCapture log;
        EXPECT_EQ(fromBytes(bytes), nullptr);
        EXPECT_FALSE(log.lines().empty());
    }
    brixtest::LogCapture log;
    // The cast picks the data overload. Null data gives null, like the damaged blocks.
    EXPECT_EQ(factory->generateElement(static_cast<KaData*>(nullptr)), nullptr);
    // The control case: the uncut bytes do build an element, so the null results above come from
    // the damage.
    EXPECT_NE(fromBytes(whole), nullptr);

    // Timeline indices are bounded: an index sizes the element's timeline array.
    es::Timeline* far = m.add_timelines();
    // 1 << 30 is 1073741824, the number expected in the log.
    far->set_id(1 << 30);
    far->set_isempty(true);
    BaseElement* e = fromMessage(m);
    ASSERT_NE(e, nullptr);
    // The timeline is dropped before any slot is made for it, and the element itself is still
    // built.
    EXPECT_EQ(e->getTimelinesCount(), 0);
    EXPECT_TRUE(log.contains("timeline index 1073741824"));
}
