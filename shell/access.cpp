// The new today.bat's access: who may read it and who may write it, as an
// access list (the mode's three classes where the system or the file system
// has no ACLs, read and set through the POSIX.1e calls where it has them).
//
// The start: for a later copy, the old target's list; for a first copy (or
// one that replaces a link), the directory's default ACL as a new file would
// take it, else 0666 less the umask. Every entry of the group class is taken
// at its effective rights (the mask applied), so that no right the mask
// withheld comes back. The new file belongs to the runner: it takes the old
// owner entry's rights, and a named entry of the runner goes. When its group
// is not the old file's (it takes the runner's, or a setgid directory's), the
// old group's entry goes, and the new group gets what the old list gave it by
// name, else what it gave everyone else.
//
// Then whoever an entry stands for keeps its read right (and, on a first
// copy, its write right too) only when they could all read the source: a
// named user by the source's entry for them (the owner's, their named one,
// else other's with every group entry readable); a group when every named
// user of the source can read it and the source's entry for the group grants
// it (with no such entry, every group entry and other's); everyone else only
// when every entry of the source grants read. For files without ACLs that is
// the mode rule kavsh(1) states. The file's mask is then the union of its
// group class, which is therefore exactly what each entry grants.
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/kavsh.h"

#if KAV_HAVE_ACL
#include <sys/acl.h>
#if defined(__linux__)
#include <acl/libacl.h>
#endif
#endif

namespace kavsh {

namespace {

constexpr unsigned Read = 4, Write = 2;

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

const AccessEntry* Find(const AccessList& list, AccessTag tag, unsigned id = 0) {
    for (const AccessEntry& e : list.entries)
        if (e.tag == tag && (e.id == id || (tag != AccessTag::User && tag != AccessTag::Group))) return &e;
    return nullptr;
}

unsigned Rights(const AccessList& list, AccessTag tag) {
    const AccessEntry* e = Find(list, tag);
    return e ? e->rights : 0;
}

bool InGroupClass(AccessTag tag) { return tag == AccessTag::User || tag == AccessTag::GroupOwner || tag == AccessTag::Group; }

// Every entry of the group class at its effective rights, and no mask.
void ApplyMask(AccessList& list) {
    const AccessEntry* mask = Find(list, AccessTag::Mask);
    if (!mask) return;
    unsigned allowed = mask->rights;
    std::vector<AccessEntry> kept;
    for (AccessEntry e : list.entries) {
        if (e.tag == AccessTag::Mask) continue;
        if (InGroupClass(e.tag)) e.rights &= allowed;
        kept.push_back(e);
    }
    list.entries = kept;
}

void Remove(AccessList& list, AccessTag tag, unsigned id) {
    std::vector<AccessEntry> kept;
    for (const AccessEntry& e : list.entries)
        if (!(e.tag == tag && e.id == id)) kept.push_back(e);
    list.entries = kept;
}

// Who could read the source (its list with the mask applied).
struct Readers {
    AccessList source;
    uid_t owner;
    gid_t group;

    bool Grants(const AccessEntry* e) const { return e && (e->rights & Read); }
    bool Every(AccessTag tag) const {
        for (const AccessEntry& e : source.entries)
            if (e.tag == tag && !(e.rights & Read)) return false;
        return true;
    }
    bool GroupClass() const { return Every(AccessTag::GroupOwner) && Every(AccessTag::Group); }
    bool All() const { return Every(AccessTag::User) && GroupClass() && Every(AccessTag::Other); }
    bool User(uid_t user) const {
        if (user == owner) return Every(AccessTag::Owner);
        if (const AccessEntry* e = Find(source, AccessTag::User, user)) return Grants(e);
        return Every(AccessTag::Other) && GroupClass();
    }
    bool Group(gid_t gid) const {
        if (!Every(AccessTag::User)) return false;
        const AccessEntry* e = gid == group ? Find(source, AccessTag::GroupOwner) : Find(source, AccessTag::Group, gid);
        return e ? Grants(e) : GroupClass() && Every(AccessTag::Other);
    }
};

}  // namespace

AccessList ListFromMode(mode_t mode) {
    return {{{AccessTag::Owner, 0, (mode >> 6) & 7u}, {AccessTag::GroupOwner, 0, (mode >> 3) & 7u}, {AccessTag::Other, 0, mode & 7u}}};
}

AccessList NewTargetAccess(const AccessList* old, const struct stat* oldSt, const AccessList* directoryDefault,
                           const AccessList& source, const struct stat& sourceSt, uid_t user, gid_t group) {
    AccessList list;
    if (old) {
        list = *old;
    } else if (directoryDefault && !directoryDefault->entries.empty()) {
        // As a new file takes it: the owner, other and the mask (the group's entry without one) cut to 0666.
        list = *directoryDefault;
        bool masked = Find(list, AccessTag::Mask) != nullptr;
        for (AccessEntry& e : list.entries)
            if (e.tag == AccessTag::Owner || e.tag == AccessTag::Other || e.tag == AccessTag::Mask ||
                (!masked && e.tag == AccessTag::GroupOwner))
                e.rights &= Read | Write;
    } else {
        list = ListFromMode(0666 & ~CurrentUmask());
    }
    ApplyMask(list);
    Remove(list, AccessTag::User, user);
    if (old && oldSt && oldSt->st_gid != group) {
        const AccessEntry* named = Find(list, AccessTag::Group, group);
        unsigned rights = named ? named->rights : Rights(list, AccessTag::Other);
        Remove(list, AccessTag::Group, group);
        for (AccessEntry& e : list.entries)
            if (e.tag == AccessTag::GroupOwner) e.rights = rights;
    }

    Readers readers{source, sourceSt.st_uid, sourceSt.st_gid};
    ApplyMask(readers.source);
    const unsigned lost = old ? Read : Read | Write;
    for (AccessEntry& e : list.entries) {
        bool reads = true;
        switch (e.tag) {
        case AccessTag::Owner: break;  // the runner, who has just read it
        case AccessTag::User: reads = readers.User(e.id); break;
        case AccessTag::GroupOwner: reads = readers.Group(group); break;
        case AccessTag::Group: reads = readers.Group(e.id); break;
        case AccessTag::Other: reads = readers.All(); break;
        case AccessTag::Mask: break;
        }
        if (!reads) e.rights &= ~lost;
        e.rights &= 7;
    }
    bool named = false;
    unsigned mask = 0;
    for (const AccessEntry& e : list.entries) {
        if (e.tag == AccessTag::User || e.tag == AccessTag::Group) named = true;
        if (InGroupClass(e.tag)) mask |= e.rights;
    }
    if (named) list.entries.push_back({AccessTag::Mask, 0, mask});
    return list;
}

mode_t ModeOf(const AccessList& list) {
    const AccessEntry* mask = Find(list, AccessTag::Mask);
    unsigned group = mask ? mask->rights : Rights(list, AccessTag::GroupOwner);
    return static_cast<mode_t>(Rights(list, AccessTag::Owner) << 6 | group << 3 | Rights(list, AccessTag::Other));
}

bool Extended(const AccessList& list) { return Find(list, AccessTag::Mask) != nullptr; }

#if KAV_HAVE_ACL

namespace {

bool NoAcls(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

bool HasRight(acl_permset_t set, acl_perm_t right) {
#if defined(__FreeBSD__)
    return acl_get_perm_np(set, right) == 1;
#else
    return acl_get_perm(set, right) == 1;
#endif
}

// The list `acl` holds; false when it cannot be read.
bool FromAcl(acl_t acl, AccessList& list) {
    list.entries.clear();
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY;; which = ACL_NEXT_ENTRY) {
        int got = acl_get_entry(acl, which, &entry);
        if (got == 0) return true;
        if (got < 0) return false;
        acl_tag_t tag;
        acl_permset_t set;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &set) != 0) return false;
        AccessEntry e{AccessTag::Other, 0, 0};
        switch (tag) {
        case ACL_USER_OBJ: e.tag = AccessTag::Owner; break;
        case ACL_GROUP_OBJ: e.tag = AccessTag::GroupOwner; break;
        case ACL_MASK: e.tag = AccessTag::Mask; break;
        case ACL_OTHER: e.tag = AccessTag::Other; break;
        case ACL_USER:
        case ACL_GROUP: {
            e.tag = tag == ACL_USER ? AccessTag::User : AccessTag::Group;
            void* id = acl_get_qualifier(entry);
            if (!id) return false;
            e.id = tag == ACL_USER ? static_cast<unsigned>(*static_cast<uid_t*>(id)) : static_cast<unsigned>(*static_cast<gid_t*>(id));
            acl_free(id);
            break;
        }
        default: return false;  // an entry this rule does not know: nothing is guessed
        }
        e.rights = (HasRight(set, ACL_READ) ? Read : 0) | (HasRight(set, ACL_WRITE) ? Write : 0) |
                   (HasRight(set, ACL_EXECUTE) ? 1 : 0);
        list.entries.push_back(e);
    }
}

// What `got` read, or the mode's list where the file system keeps no ACLs.
bool Taken(acl_t got, mode_t mode, AccessList& list) {
    if (!got) {
        if (!NoAcls(errno)) return false;
        list = ListFromMode(mode);
        return true;
    }
    bool ok = FromAcl(got, list);
    acl_free(got);
    if (!ok) errno = EINVAL;
    return ok;
}

}  // namespace

bool ReadAccess(const char* path, mode_t mode, AccessList& list) { return Taken(acl_get_file(path, ACL_TYPE_ACCESS), mode, list); }

bool ReadAccessOf(int fd, mode_t mode, AccessList& list) { return Taken(acl_get_fd(fd), mode, list); }

bool ReadDefaultAccess(const char* directory, AccessList& list) {
    list.entries.clear();
    acl_t got = acl_get_file(directory, ACL_TYPE_DEFAULT);
    if (!got) return NoAcls(errno) || errno == EACCES;  // none to take (an unreadable path: the umask's)
    bool ok = FromAcl(got, list);
    acl_free(got);
    if (!ok) list.entries.clear();
    return true;
}

int SetAccess(int fd, const AccessList& list) {
    acl_t acl = acl_init(static_cast<int>(list.entries.size()));
    if (!acl) return errno;
    int error = 0;
    for (const AccessEntry& e : list.entries) {
        acl_entry_t entry;
        acl_permset_t set;
        if (acl_create_entry(&acl, &entry) != 0 || acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0) {
            error = errno;
            break;
        }
        acl_tag_t tag = ACL_OTHER;
        switch (e.tag) {
        case AccessTag::Owner: tag = ACL_USER_OBJ; break;
        case AccessTag::User: tag = ACL_USER; break;
        case AccessTag::GroupOwner: tag = ACL_GROUP_OBJ; break;
        case AccessTag::Group: tag = ACL_GROUP; break;
        case AccessTag::Mask: tag = ACL_MASK; break;
        case AccessTag::Other: tag = ACL_OTHER; break;
        }
        acl_set_tag_type(entry, tag);
        if (tag == ACL_USER) {
            uid_t id = static_cast<uid_t>(e.id);
            acl_set_qualifier(entry, &id);
        } else if (tag == ACL_GROUP) {
            gid_t id = static_cast<gid_t>(e.id);
            acl_set_qualifier(entry, &id);
        }
        if (e.rights & Read) acl_add_perm(set, ACL_READ);
        if (e.rights & Write) acl_add_perm(set, ACL_WRITE);
        if (e.rights & 1) acl_add_perm(set, ACL_EXECUTE);
        acl_set_permset(entry, set);
    }
    if (error == 0 && acl_set_fd(fd, acl) != 0) error = errno;
    acl_free(acl);
    if (error != 0 && NoAcls(error) && !Extended(list)) error = fchmod(fd, ModeOf(list)) == 0 ? 0 : errno;
    return error;
}

#else

bool ReadAccess(const char*, mode_t mode, AccessList& list) {
    list = ListFromMode(mode);
    return true;
}

bool ReadAccessOf(int, mode_t mode, AccessList& list) {
    list = ListFromMode(mode);
    return true;
}

bool ReadDefaultAccess(const char*, AccessList& list) {
    list.entries.clear();
    return true;
}

int SetAccess(int fd, const AccessList& list) { return fchmod(fd, ModeOf(list)) == 0 ? 0 : errno; }

#endif

}  // namespace kavsh
