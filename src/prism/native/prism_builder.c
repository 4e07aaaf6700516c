/* SPDX-License-Identifier: MIT */
/* Custom backend registration: a builder collects types, freezing it makes a registry. */
#include <stdlib.h>
#include <string.h>

#include "prism_internal.h"

/* Collects custom backend types in a growable array and hands that array over to a
   reference-counted registry when the builder is frozen. Until then the builder owns the copied
   names and the user data of the accepted types; afterwards the registry does, and it frees them
   when its last reference goes. A frozen builder accepts no more types and cannot be frozen again,
   but its own memory still has to be freed. The builder has no lock. */
struct PrismRegistryBuilder {
  size_t count;
  size_t capacity;
  PrismBackendType* types;
  bool frozen;
};

/* Ids of custom backends are the 64-bit FNV-1a hash of the name, so a name keeps its id
 * from run to run. */
static PrismBackendId id_of_name(const char* name) {
  uint64_t hash = UINT64_C(0xcbf29ce484222325);
  for (const unsigned char* p = (const unsigned char*)name; *p != 0; ++p) {
    hash ^= *p;
    hash *= UINT64_C(0x100000001b3);
  }
  /* 0 is reserved for "no backend", so a name that hashes to 0 gets id 1 instead. */
  return hash != PRISM_BACKEND_INVALID ? hash : 1;
}

/* Only for arrays filled by add_type, whose names are heap copies; that is why casting away const
   and freeing them is valid. A NULL array with count 0 is fine. */
static void free_types(PrismBackendType* types, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    free((char*)types[i].name);
    if (types[i].userdata_free != NULL) types[i].userdata_free(types[i].type_userdata);
  }
  free(types);
}

PrismRegistryBuilder* prism_registry_builder_new(void) { return calloc(1, sizeof(PrismRegistryBuilder)); }

/* The checks and the copy of one add; the caller hands a refused type's user data back. */
static PrismError add_type(PrismRegistryBuilder* builder, const char* name, int priority, uint64_t features,
                           const PrismBackendOps* ops, void* type_userdata,
                           void (*userdata_free)(void* type_userdata), PrismBackendId* out_id) {
  if (builder == NULL || name == NULL || *name == 0 || ops == NULL || ops->create == NULL) {
    return PRISM_ERROR_INVALID_PARAM;
  }
  if (builder->frozen) return PRISM_ERROR_INVALID_OPERATION;
  if (!prism_utf8_valid(name)) return PRISM_ERROR_INVALID_UTF8;
  PrismBackendId id = id_of_name(name);
  const PrismBackendType* builtins = NULL;
  size_t builtin_count = prism_builtin_types(&builtins);
  for (size_t i = 0; i < builtin_count; ++i) {
    /* Both tests are needed because built-in ids are fixed constants, so an equal name need not
       give an equal id. Among custom types an equal name always hashes to the same id, and the id
       test below is enough. */
    if (builtins[i].id == id || strcmp(builtins[i].name, name) == 0) return PRISM_ERROR_INVALID_OPERATION;
  }
  for (size_t i = 0; i < builder->count; ++i) {
    if (builder->types[i].id == id) return PRISM_ERROR_INVALID_OPERATION;
  }
  if (builder->count == builder->capacity) {
    /* Capacity goes 4, 8, 16 and so on. The old array stays in the builder until realloc has
       succeeded, so running out of memory loses no type already added. */
    size_t capacity = builder->capacity != 0 ? builder->capacity * 2 : 4;
    PrismBackendType* grown = realloc(builder->types, capacity * sizeof *grown);
    if (grown == NULL) return PRISM_ERROR_MEMORY_FAILURE;
    builder->types = grown;
    builder->capacity = capacity;
  }
  /* Copied before the count goes up, so a failure here leaves no half-filled entry behind. */
  char* copy = strdup(name);
  if (copy == NULL) return PRISM_ERROR_MEMORY_FAILURE;
  PrismBackendType* type = &builder->types[builder->count++];
  type->id = id;
  type->name = copy;
  type->priority = priority;
  /* The declared bits are joined with those the table proves. Declaring bits 0 and 27 with only
     speak filled in gives bits 2 and 27: bit 0 is stripped, bit 2 is added. */
  type->features = (features & ~PRISM_FEATURE_IS_SUPPORTED_AT_RUNTIME) | prism_features_of_ops(ops);
  type->ops = *ops;
  type->type_userdata = type_userdata;
  type->userdata_free = userdata_free;
  if (out_id != NULL) *out_id = id;
  return PRISM_OK;
}

PrismError prism_registry_builder_add_backend(PrismRegistryBuilder* builder, const char* name, int priority,
                                              uint64_t features, const PrismBackendOps* ops,
                                              void* type_userdata, void (*userdata_free)(void* type_userdata),
                                              PrismBackendId* out_id) {
  PrismError result = add_type(builder, name, priority, features, ops, type_userdata, userdata_free, out_id);
  /* A refused type was never stored, so this is the only call its user data gets. */
  if (result != PRISM_OK && userdata_free != NULL) userdata_free(type_userdata);
  return result;
}

PrismRegistry* prism_registry_freeze(PrismRegistryBuilder* builder) {
  if (builder == NULL || builder->frozen) return NULL;
  PrismRegistry* registry = calloc(1, sizeof *registry);
  if (registry == NULL) return NULL;
  atomic_init(&registry->refs, 1);
  registry->count = builder->count;
  registry->types = builder->types;
  /* Emptying the builder moves ownership: freeing it later finds no types and cannot release what
     the registry now holds. If the allocation above fails, the builder is still unfrozen and
     intact. */
  builder->types = NULL;
  builder->count = 0;
  builder->capacity = 0;
  builder->frozen = true;
  return registry;
}

void prism_registry_builder_free(PrismRegistryBuilder* builder) {
  if (builder == NULL) return;
  free_types(builder->types, builder->count);
  free(builder);
}

void prism_registry_release(PrismRegistry* registry) {
  if (registry == NULL) return;
  if (atomic_fetch_sub(&registry->refs, 1) != 1) return;
  free_types(registry->types, registry->count);
  free(registry);
}
