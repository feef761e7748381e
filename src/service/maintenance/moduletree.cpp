/*
 * Builds and edits the maintenance tree. Device nodes sit at the root, and each holds one module
 * node per status entry of its device. Every node is owned by its parent's Children vector, or by
 * FRoots for a device node, so deleting a node frees its whole subtree. Every structural change
 * bumps FGeneration so a view can tell when to rebuild. Device and module texts are derived from
 * the device record on each call, and RefreshShownText keeps the last one shown. Contains and
 * IsWithin let callers check a node pointer against the live tree before using it.
 */
#include "service/maintenance/moduletree.h"

#include <algorithm>
#include <cstdio>

#include "kvrdata/deviceaddr.h"
#include "service/maintenance/mtntypes.h"

namespace kvr::service {

std::string DeviceNodeText(const TModuleNodeRec& Rec)
{
    const TDeviceInfo_cza* d = Rec.Device;
    // Only devices of the broadcast kind get a derived name; other devices, and nodes without a
    // device, show the text they were given.
    if (!d || d->CK != Kvrdata_ns::dckBroadcast)
        return Rec.Text;
    const std::uint32_t serial = d->SerialField();
    if (d->ModuleCount() == 0) {
        // A device that reports no modules (one registered by address that does not answer) is
        // named by where it is reached.
        std::string ip;
        // A serial above 254 with a nonzero IP gives the dotted address, and an IP of 0 leaves the
        // text empty; a serial of 254 or below names a COM port, so 3 gives COM3.
        if (serial > 254 && d->IP != 0)
            Kvrdata_ns::IPToStr(d->IP, ip);
        return serial < 255 ? "COM" + std::to_string(serial) : ip;
    }
    const std::string pid = Kvrdata_ns::PIDToStr(d->Status.ProjectID);
    // Example: serial 0x1234567 keeps only its low 24 bits, giving "pid - name - 234567".
    if (serial > 254) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", serial & 0xFFFFFF);
        return pid + " - " + d->Status.Name + " - " + hex;
    }
    // Example: serial 5 with a module list gives "COM5: pid - name".
    return "COM" + std::to_string(serial) + ": " + pid + " - " + d->Status.Name;
}

int CompareNodeTexts(const std::string& A, const std::string& B)
{
    // std::string compares as unsigned character codes, case-sensitive.
    return A.compare(B) > 0 ? 1 : 0;
}

TModuleNode* ModuleTree::AddTreeNode(TModuleNode* Parent, std::int32_t Address, std::int32_t Type, std::int32_t TestMode,
                                     TDeviceInfo_cza* Device, std::int32_t Index, std::string Text)
{
    auto node = std::make_unique<TModuleNode>();
    node->Rec = {Address, Type, TestMode, Index, std::move(Text), {}, Device};
    node->Parent = Parent;
    TModuleNode* raw = node.get();
    (Parent ? Parent->Children : FRoots).push_back(std::move(node));
    ++FGeneration;
    return raw;
}

TModuleNode* ModuleTree::FindDeviceNode(const TDeviceInfo_cza* Device) const
{
    for (const auto& n : FRoots)
        if (n->Rec.Device == Device)
            return n.get();
    return nullptr;
}

void ModuleTree::AddModules(TModuleNode* DeviceNode)
{
    TDeviceInfo_cza* d = DeviceNode->Rec.Device;
    // Module node i takes the entry's Value as its address, B1 as its type and i as its Index. Its
    // text stays empty because NodeText reads it from the entry.
    for (std::size_t i = 0; i < d->Status.Entries.size(); ++i) {
        const auto& e = d->Status.Entries[i];
        AddTreeNode(DeviceNode, e.Value, e.B1, 0, d, static_cast<std::int32_t>(i), {});
    }
}

TModuleNode* ModuleTree::AddDevice(TDeviceInfo_cza* Device)
{
    // Device nodes carry the fixed device address and type; the module nodes are added under them
    // at once.
    TModuleNode* node = AddTreeNode(nullptr, DeviceNodeAddress, DeviceNodeType, 0, Device, 0, {});
    AddModules(node);
    return node;
}

namespace {
bool ListedAs(const TModuleNode& Node, const Kvrdata_ns::TUDPStatusEntry& Entry)
{
    return Node.Rec.Address == Entry.Value && Node.Rec.Type == Entry.B1;
}
} // namespace

void ModuleTree::RebuildChildren(TModuleNode* DeviceNode)
{
    TDeviceInfo_cza* d = DeviceNode->Rec.Device;
    // The old children are moved out so each module that is still listed can be moved back in the
    // device's current order. Whatever is left in old, cards included, is freed on return.
    std::vector<std::unique_ptr<TModuleNode>> old = std::move(DeviceNode->Children);
    // Puts the moved-from vector into a known empty state before nodes are appended.
    DeviceNode->Children.clear();
    for (std::size_t i = 0; i < d->Status.Entries.size(); ++i) {
        const auto& e = d->Status.Entries[i];
        // Takes the first old node with the entry's address and type. A taken slot becomes null
        // and the n check skips it, so a duplicate entry gets the next match or a fresh node.
        const auto kept = std::find_if(old.begin(), old.end(), [&e](const auto& n) { return n && ListedAs(*n, e); });
        if (kept == old.end()) {
            AddTreeNode(DeviceNode, e.Value, e.B1, 0, d, static_cast<std::int32_t>(i), {});
            continue;
        }
        (*kept)->Rec.Index = static_cast<std::int32_t>(i);
        DeviceNode->Children.push_back(std::move(*kept));
    }
    ++FGeneration;
}

bool ModuleTree::StaysOnRebuild(const TModuleNode* Node)
{
    // Climbs to the level-1 ancestor: a card moves up to its module, and a module or device node
    // stays as it is.
    while (Node && Node->Parent && Node->Parent->Parent)
        Node = Node->Parent;
    // A node with no parent is a device node and stays; null does not.
    if (!Node || !Node->Parent)
        return Node != nullptr;
    // A module stays when its device still lists an entry with its address and type.
    const TDeviceInfo_cza* d = Node->Parent->Rec.Device;
    return d && std::any_of(d->Status.Entries.begin(), d->Status.Entries.end(),
                            [Node](const auto& e) { return ListedAs(*Node, e); });
}

void ModuleTree::DeleteChildren(TModuleNode* Node)
{
    Node->Children.clear();
    ++FGeneration;
}

void ModuleTree::DeleteNode(TModuleNode* Node)
{
    auto& siblings = Node->Parent ? Node->Parent->Children : FRoots;
    // Erasing the owning pointer frees the node and everything below it, so no pointer into that
    // subtree may be used afterwards.
    std::erase_if(siblings, [Node](const auto& n) { return n.get() == Node; });
    ++FGeneration;
}

std::string ModuleTree::NodeText(TModuleNode& Node) const
{
    switch (Node.Level()) {
    case 0:
        return DeviceNodeText(Node.Rec);
    case 1: {
        const TDeviceInfo_cza* d = Node.Rec.Device;
        // An index outside the device's current entries falls back to the stored text.
        if (!d || Node.Rec.Index < 0 || static_cast<std::size_t>(Node.Rec.Index) >= d->Status.Entries.size())
            return Node.Rec.Text;
        const auto& e = d->Status.Entries[static_cast<std::size_t>(Node.Rec.Index)];
        return ModuleNodeText(e.B1, e.B2, e.Value);
    }
    default:
        return Node.Rec.Text;
    }
}

bool ModuleTree::RefreshShownText(TModuleNode& Node) const
{
    std::string text = NodeText(Node);
    // An unchanged text returns false, so a view repaints only the nodes whose text changed.
    if (text == Node.Rec.ShownText)
        return false;
    Node.Rec.ShownText = std::move(text);
    return true;
}

bool ModuleTree::IsWithin(const TModuleNode* Node, const TModuleNode* Root)
{
    // Walks the parent links up to the root; Root itself counts as within.
    for (const TModuleNode* n = Node; n; n = n->Parent)
        if (n == Root)
            return true;
    return false;
}

namespace {
// Searches by address only: a node that left the tree must not be read.
bool Holds(const std::vector<std::unique_ptr<TModuleNode>>& Nodes, const TModuleNode* Node)
{
    for (const auto& n : Nodes)
        if (n.get() == Node || Holds(n->Children, Node))
            return true;
    return false;
}
} // namespace

bool ModuleTree::Contains(const TModuleNode* Node) const
{
    // Null is never part of the tree.
    return Node && Holds(FRoots, Node);
}

std::vector<TModuleNode*> ModuleTree::Sorted(const std::vector<std::unique_ptr<TModuleNode>>& Nodes, const ModuleTree& Tree)
{
    std::vector<std::pair<std::string, TModuleNode*>> keyed;
    // Each text is computed once per node, before sorting, not again in every comparison.
    for (const auto& n : Nodes)
        keyed.emplace_back(Tree.NodeText(*n), n.get());
    // The comparator swaps its arguments, so a goes first when b sorts after it. That gives
    // ascending order by character codes, and stable_sort keeps equal texts in their original
    // order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CompareNodeTexts(b.first, a.first) == 1; });
    std::vector<TModuleNode*> out;
    for (auto& k : keyed)
        out.push_back(k.second);
    return out;
}

} // namespace kvr::service
