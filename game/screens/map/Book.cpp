#include "game/screens/map/Book.h"

#include "game/screens/map/BookHero.h"
#include "game/screens/map/MapLevel.h"
#include "game/world/geometry/Path.h"

BookBase* BookBase::allocAndAutorelease() {
    return kaAllocAndAutorelease<BookBase>();
}
BookBase* BookBase::init() {
    return BaseElement::init() ? this : nullptr;
}
void BookBase::dealloc() {
    BaseElement::dealloc();
}
void BookBase::addMapElement(int, BaseElement*) {}
void BookBase::addMapElement(BaseElement*) {}

BookmarkButton* BookmarkButton::create(int, int, int, int, const char*) {
    return nullptr;
}
bool BookmarkButton::processTouchUp(float x, float y, int touchId) {
    return BaseElement::processTouchUp(x, y, touchId);
}
void BookmarkButton::toggle() {}
void BookmarkButton::setOnToggledHandler(std::function<void(BookmarkButton*, bool)> handler) {
    onToggled = std::move(handler);
}

Book* Book::allocAndAutorelease() {
    return kaAllocAndAutorelease<Book>();
}
Book* Book::init() {
    return BaseElement::init() ? this : nullptr;
}
void Book::dealloc() {
    BaseElement::dealloc();
}
void Book::update(float dt) {
    BaseElement::update(dt);
}
void Book::updatePack() {}
Vector Book::levelPosition(const LevelId&) const {
    return Vector(0, 0);
}
Vector Book::getGobboPosition() const {
    return Vector(0, 0);
}
void Book::addPath() {}
void Book::addDecor() {}
void Book::addLevels() {}
void Book::addCartoons() {}
void Book::addBookmarks() {}
void Book::addSponsorship() {}
void Book::addCorners() {}
void Book::addCrossPromo() {}
void Book::addGobbo() {}
void Book::onLevelTapped(const LevelId&, Vector) {}
void Book::onBookmarkToggled(int, BookmarkButton*, bool) {}
std::vector<Vector> Book::pathSamples(const std::vector<Vector>&) {
    return {};
}
void Book::pathBand(const std::vector<Vector>&, std::vector<Vector>&, std::vector<RGBAColor>&) {}
int Book::packStatus() const {
    return 0;
}
void Book::reportOnScreen(BaseElement*, bool&, bool) {}
