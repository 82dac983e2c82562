/*
 * Maps a provider to the object that carries out its modpack operations; a value matching neither
 * case ends in check_failed.
 */
#include "modpacks/pack_services.h"

namespace pellix::modpacks {

const PackServices& pack_services(core::Provider provider) {
    switch (provider) {
        case core::Provider::modrinth:
            return modrinth_pack();
        case core::Provider::curseforge:
            return curseforge_pack();
    }
    core::check_failed("provider is a Provider", __FILE__, __LINE__);
}

}  // namespace pellix::modpacks
