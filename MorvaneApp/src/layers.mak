# layers.mak - the folders of the module's library, one per layer, from the
# bottom up.  A unit includes only headers of its own layer and of the
# layers before it (scripts/checkLayers checks it); file names are unique
# across the folders, since every object lands in one O.<arch>.
#
#   support         console output, file writing, naming rules, text checks,
#                   the driver's clock
#   screens         the crate's layout, status-bit table, XML and widgets of
#                   the operator screens: no vendor library, asyn or IOC
#   session         the vendor's library: the only caller of CAENHV_*, the
#                   crate session and its handle
#   model           the crate model: crate, boards, channels, their items
#   link            the link to the crate: its watch and the reconnection
#   polling         poll mode: the plan, the poll thread, newer wins
#   names           the channels' names: their parameters, records, reads
#                   every 10 s and writes
#   events          event mode: the subscriptions, the event server and
#                   thread, the crate's events into the polled values
#   discoveryCache  the crate's structure kept between starts
#   operator        what the IOC gives operators: whole-board and crate
#                   commands, and the screens of a configured port
#   driver          the asyn port driver, its records and its files
#   shell           the IOC shell commands and their registrar
MORVANE_LAYERS = support screens session model link polling names events discoveryCache operator driver shell

# The include options that reach every layer, for the programs outside the
# library (tests, benchmarks) that use its units.
MORVANE_LAYER_INCLUDES = $(foreach layer,$(MORVANE_LAYERS),-I$(TOP)/MorvaneApp/src/$(layer))
