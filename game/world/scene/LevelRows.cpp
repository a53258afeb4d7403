/*
 * Looks up a builder for each node of a level document and runs the builders pass by pass.
 * LevelRowTable maps tags to rows; LevelBuild walks the document once to find the last node of the
 * rows that want only that one, and again to build or queue the nodes. Builders report back
 * through enter, keep and later, which fill the id table, the layers and the work lists. The
 * counts gathered on the way serve logSkipped and rowBuiltTooFew.
 */
#include "game/world/scene/LevelRows.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>

std::string levelTagOf(XMLNode* node) {
    return node && node->name ? node->name->getUtf8() : std::string();
}

bool LevelRow::matches(const std::string& tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end() || (tagTest && tagTest(tag));
}

LevelRowTable::LevelRowTable(const std::vector<const std::vector<LevelRow>*>& rowLists) {
    for (const std::vector<LevelRow>* list : rowLists) {
        if (!list) {
            continue;
        }
        for (const LevelRow& row : *list) {
            // The table points into the lists, so they must outlive it and must not grow or move
            // meanwhile.
            rows_.push_back(&row);
            for (const std::string& tag : row.tags) {
                // emplace leaves an existing entry alone, so the earlier row keeps a tag that two
                // rows name.
                byTag_.emplace(tag, &row);
            }
        }
    }
}

// An exact tag wins over a tagTest, even one of an earlier row; among the tests the first that
// passes wins.
const LevelRow* LevelRowTable::rowOf(const std::string& tag) const {
    if (auto found = byTag_.find(tag); found != byTag_.end()) {
        return found->second;
    }
    for (const LevelRow* row : rows_) {
        if (row->tagTest && row->tagTest(tag)) {
            return row;
        }
    }
    return nullptr;
}

LevelBuild::LevelBuild(GameScene* scene, const LevelRowTable& rows, unsigned long long objectIdPrefix)
    : scene(scene), rows_(rows), objectIdPrefix_(objectIdPrefix) {}

void LevelBuild::enter(KaDictionary* attributes, SingleBodyObject* object) {
    if (KaString* id = design::text(attributes, "id")) {
        // The key is the string's pointer, hashed by its text, so the id string must stay alive as
        // long as the table.
        ids_[id] = object;
    }
}

SingleBodyObject* LevelBuild::find(KaString* id) const {
    auto found = id ? ids_.find(id) : ids_.end();
    return found == ids_.end() ? nullptr : found->second;
}

void LevelBuild::keep(BaseElement* object, SceneLayer layer) {
    if (object) {
        kept_[static_cast<size_t>(layer)].push_back(object);
    }
}

// The pass must not be over yet: buildAll runs each work list once and does not come back to it.
void LevelBuild::later(LevelPass pass, std::function<void()> work) {
    work_[static_cast<size_t>(pass)].push_back(std::move(work));
}

void LevelBuild::build(const LevelRow& row, XMLNode* node, const std::string& tag) {
    if (scene && scene->overBuildLimit()) {
        return;
    }
    // The number is taken before the node can be passed over or refused, so a failed node still
    // uses one: if the second of three fails, the third keeps number 3.
    if (row.numbered) {
        ++objectCounter_;
    }
    if (row.onlyLast && lastNodes_[&row] != node) {
        ++passedOver_[tag];
        return;
    }
    if (!row.build || !row.build(*this, node)) {
        ++skipped_[tag];
    } else {
        ++built_[&row];
    }
}

const LevelRow* LevelBuild::rowBuiltTooFew() const {
    for (const LevelRow* row : rows_.rows()) {
        auto found = built_.find(row);
        // A row that built nothing has no entry and counts as 0.
        if (row->fewestPerLevel > (found == built_.end() ? 0 : found->second)) {
            return row;
        }
    }
    return nullptr;
}

void LevelBuild::buildAll(XMLNode* root) {
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            const LevelRow* row = node ? rows_.rowOf(levelTagOf(node)) : nullptr;
            if (row && row->onlyLast) {
                // Each later node overwrites the earlier. The key is the row, so several tags of
                // one row share a single last node.
                lastNodes_[row] = node;
            }
        }
    }
    for (XMLNode* layer : *root->children()) {
        if (!layer) {
            continue;
        }
        for (XMLNode* node : *layer->children()) {
            if (!node) {
                continue;
            }
            std::string tag = levelTagOf(node);
            const LevelRow* row = rows_.rowOf(tag);
            if (!row) {
                ++skipped_[tag];
            } else if (row->pass == LevelPass::Document) {
                build(*row, node, tag);
            } else {
                queued_[static_cast<size_t>(row->pass)].push_back({row, node, std::move(tag)});
            }
        }
    }
    // The Document queue is empty here, as its nodes were built during the walk, but its work
    // still has to run.
    for (size_t pass = 0; pass < queued_.size(); ++pass) {
        for (const Queued& q : queued_[pass]) {
            build(*q.row, q.node, q.tag);
        }
        // Work may leave more work for the same pass: run until none is left.
        for (size_t i = 0; i < work_[pass].size(); ++i) {
            // Moved out before the call, because work that calls later may reallocate this vector
            // while it runs.
            std::function<void()> work = std::move(work_[pass][i]);
            work();
        }
    }
}

void LevelBuild::startNewLevel() const {
    for (const LevelRow* row : rows_.rows()) {
        if (row->newLevel) {
            row->newLevel();
        }
    }
}

void LevelBuild::logSkipped() const {
    for (const auto& [tag, count] : passedOver_) {
        KaLog::warning("GameScene: a level has one \"%s\"; %d earlier element%s passed over for the last", tag.c_str(),
                       count, count == 1 ? "" : "s");
    }
    for (const auto& [tag, count] : skipped_) {
        KaLog::warning("GameScene: %d \"%s\" element%s not built (no builder for that kind yet, or it refused)", count,
                       tag.c_str(), count == 1 ? "" : "s");
    }
}
