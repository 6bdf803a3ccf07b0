# make run  - install what is missing, build, and start the program in run/
# make test - install what is missing, build, and run every test
# make deb  - build the Debian package into build-deb/ and lint it
# make install [PREFIX=/usr/local] [DESTDIR=...] - build and install
# make clean - remove what the builds made; run/ is the user's and stays
# make web   - the browser build: a static site in build-web/site
# make serve - the browser build, served on 127.0.0.1:8000
JOBS ?= $(shell nproc)
BUILD ?= build
WEB ?= build-web

.PHONY: deps test-deps build run test sanitize fuzz deb install web serve clean

# Each job installs what it uses: running the program needs no test tools,
# browser or packaging tools.
deps:
	@bash scripts/deps.sh run

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVRINO_TESTS=OFF -DTAVRINO_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/prepare-run.sh $(BUILD) run
	cd run && ../$(BUILD)/shell/tavrino

# The tests cover the page and the package too, so they need their tools.
test-deps:
	@bash scripts/deps.sh run test web page deb

test: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVRINO_TESTS=ON -DTAVRINO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash scripts/ctest.sh $(BUILD) $(JOBS)

sanitize: test-deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRINO_SANITIZE=ON -DTAVRINO_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	bash scripts/ctest.sh build-asan $(JOBS)

deb:
	@bash scripts/deps.sh run deb
	bash packaging/deb.sh build-deb

PREFIX ?= /usr/local
install: deps
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DTAVRINO_INSTALL_BUILD=ON \
	  -DTAVRINO_TESTS=OFF -DTAVRINO_BENCH=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build-install -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build-install

fuzz:
	@bash scripts/deps.sh run fuzz
	bash fuzz/run.sh 60

web:
	@bash scripts/deps.sh run web
	emcmake cmake -S web -B $(WEB) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB) -j $(JOBS)
	@echo "The page is in $(WEB)/site; any static web server can serve it."

serve: web
	python3 web/serve.py $(WEB)/site 8000

clean:
	rm -rf build build-asan build-fuzz build-install build-deb build-web
